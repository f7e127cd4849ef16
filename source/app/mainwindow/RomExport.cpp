#include "RomExport.h"

#include "Application.h"
#include "EngineProject.h"
#include "FileIO.h"
#include "UINI.h"
#include "UShared.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>
#include <filesystem>

namespace {

const char* const RomSection = "Form_Main_Rom";
constexpr const char* DataFilesTitle = "TARNWICK";
constexpr const char* TurnTimeKey = "TurnTime"; // in tenths of a second
constexpr const char* ProjectKey = "Project";

// The choices below the file dialog's own controls.
struct TChoiceControls {
    QWidget* Box = nullptr;
    QDoubleSpinBox* TurnTime = nullptr;
    QCheckBox* Project = nullptr;
};

TChoiceControls MakeChoiceControls(const TRomExportChoices& choices, QWidget* box) {
    TChoiceControls controls{box, new QDoubleSpinBox(box),
                             new QCheckBox(QStringLiteral("write the project too"), box)};
    box->setObjectName(QStringLiteral("Box_RomChoices"));
    controls.TurnTime->setObjectName(QStringLiteral("Spin_TurnTime"));
    controls.TurnTime->setRange(MinTurnSeconds, MaxTurnSeconds);
    controls.TurnTime->setDecimals(1);
    controls.TurnTime->setSingleStep(0.5);
    controls.TurnTime->setSuffix(QStringLiteral(" s"));
    controls.TurnTime->setValue(choices.TurnSeconds);
    controls.Project->setObjectName(QStringLiteral("Check_Project"));
    controls.Project->setChecked(choices.Project);
    controls.Project->setToolTip(
        QStringLiteral("The ROM's ca65 project, from which make rebuilds it, in the new "
                       "folder NAME-project beside it"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("a full turn in:"), box);
    label->setBuddy(controls.TurnTime);
    row->addWidget(label);
    row->addWidget(controls.TurnTime);
    row->addSpacing(12);
    row->addWidget(controls.Project);
    row->addStretch(1);
    return controls;
}

} // namespace

std::string TRomExport::TitleFor(const QString& picture) {
    if (picture.isEmpty()) return DataFilesTitle;
    // As the converter names it: the file's name without its last ending.
    return std::filesystem::path(picture.toStdString()).stem().string();
}

void TRomExport::RestoreDialog() {
    if (Restored) return;
    Restored = true;
    Dialog.Name = "Dlg_ExportRom";
    Dialog.Kind = TFileDialogKind::Save;
    Dialog.Filter = "Super Nintendo ROM (*.sfc)|*.sfc|*.*|*.*";
    Dialog.Title = "Export ROM";
    Dialog.SetInitialDir(FallbackFolder());
    if (!INI) return;
    INI->SelectSection(RomSection);
    INI->RestoreDialog(&Dialog);
    std::string problem;
    std::int32_t tenths = 0, project = 0;
    if (INI->ReadFeatureInt(TurnTimeKey, tenths, problem)) {
        ChoicesStored = true;
        Choices.TurnSeconds = std::clamp(tenths / 10.0, MinTurnSeconds, MaxTurnSeconds);
    }
    if (INI->ReadFeatureInt(ProjectKey, project, problem)) {
        ChoicesStored = true;
        Choices.Project = project == 1;
    }
}

void TRomExport::StoreChoices() {
    if (!INI || (!ChoicesStored && Choices == TRomExportChoices{})) return;
    ChoicesStored = true;
    INI->SelectSection(RomSection);
    INI->WriteEntryInt(TurnTimeKey, static_cast<std::int32_t>(std::lround(Choices.TurnSeconds * 10)));
    INI->WriteEntryInt(ProjectKey, Choices.Project ? 1 : 0);
}

std::string TRomExport::ProjectFolderFor(const std::string& path) {
    const std::filesystem::path rom(path);
    return (rom.parent_path() / (rom.stem().string() + "-project")).string();
}

std::optional<QString> TRomExport::Export(const TMode7Data& data, TEngineRomOptions options) {
    if (!RomProgramAvailable()) {
        ShowErrorBox(
            QString::fromUtf8(RomProgramMissingText.data(), static_cast<int>(RomProgramMissingText.size())));
        return std::nullopt;
    }
    // Tried before the dialog, so that a camera the console cannot hold is said before a file is chosen.
    try {
        BuildEngineRom(data, options);
    } catch (const std::exception& error) {
        ShowErrorBox(QStringLiteral("Cannot make the ROM: %1").arg(QString::fromUtf8(error.what())));
        return std::nullopt;
    }

    RestoreDialog();
    if (Dialog.FileName.empty()) Dialog.FileName = options.Title + ".sfc";
    QWidget box;
    const TChoiceControls controls = MakeChoiceControls(Choices, &box);
    if (!RunFileDialog(Dialog, &box)) return std::nullopt;
    Choices.TurnSeconds = controls.TurnTime->value();
    Choices.Project = controls.Project->isChecked();
    if (INI) {
        INI->SelectSection(RomSection);
        INI->StoreDialog(&Dialog);
    }
    StoreChoices();
    std::string path = LastFileName;
    if (Dialog.FilterIndex == 1 && !HasFileEnding(path, ".sfc") && !HasFileEnding(path, ".smc"))
        path += ".sfc";
    const std::string folder = ProjectFolderFor(path);
    try {
        options.TurnSeconds = Choices.TurnSeconds;
        TRom rom = BuildEngineRom(data, options);
        std::vector<TFileReplacement> outputs;
        if (Choices.Project) outputs = EngineProjectOutputs(rom, path, folder);
        outputs.push_back({path, std::move(rom.Bytes)});
        if (Choices.Project)
            WriteIntoNewFolder(folder, [&] { ReplaceFilesTogether(outputs); });
        else
            ReplaceFilesTogether(outputs);
    } catch (const std::exception& error) {
        ShowErrorBox(ErrorText(error));
        return std::nullopt;
    }
    QString note = QStringLiteral("ROM written: %1").arg(QFileInfo(QString::fromStdString(path)).fileName());
    if (Choices.Project)
        note += QStringLiteral(", its project in %1")
                    .arg(QString::fromStdString(std::filesystem::path(folder).filename().string()));
    return note;
}
