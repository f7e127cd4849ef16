/*
 * Gives an editor window its own undo and redo shortcuts through actions that step the shared
 * document's history.
 */
#include "HistoryKeys.h"

#include "Application.h"
#include "Document.h"

#include <QAction>
#include <QWidget>

void AddHistoryKeys(QWidget& window, TDocument& document) {
    const auto add = [&](const char* name, const QList<QKeySequence>& keys, bool (TDocument::*step)()) {
        auto* action = new QAction(&window);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The document is the context object, so the connection ends with it. The lambda copies
        // step because that parameter is gone once add returns.
        QObject::connect(action, &QAction::triggered, &document,
                         [&document, step] { Guarded([&] { (document.*step)(); }); });
        window.addAction(action);
    };
    add("Action_EditorUndo", {QKeySequence(Qt::CTRL | Qt::Key_Z)}, &TDocument::Undo);
    add("Action_EditorRedo",
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
        &TDocument::Redo);
}
