#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the converter from a window test; empty when it succeeded, else what it said.
inline QString RunConverter(const QStringList& arguments) {
    QProcess cli;
    cli.start(QStringLiteral(TARNWICK_CLI_PATH), arguments);
    if (!cli.waitForFinished(120000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
        return QStringLiteral("converter failed: ") + QString::fromLocal8Bit(cli.readAllStandardError());
    return {};
}
