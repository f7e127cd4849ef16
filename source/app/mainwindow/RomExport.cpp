/*
 * Exports the map as a console ROM, with its source project if wanted. Export first builds the ROM
 * as a trial, then restores the dialog, adds its own controls below it and, once confirmed, stores
 * the choices and builds again with them. The choices live in Choices between exports; the
 * controls exist only during one. Two flags remember which choices have entries in the settings,
 * so that later changes are written there, also those back to the default.
 */
#include "RomExport.h"

#include "Application.h"
#include "ConsoleColour.h"
#include "EngineProject.h"
#include "FileIO.h"
#include "UINI.h"
#include "UShared.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <filesystem>

namespace {

const char* const RomSection = "Form_Main_Rom";
constexpr const char* DataFilesTitle = "TARNWICK";
constexpr const char* TurnTimeKey = "TurnTime"; // in tenths of a second
constexpr const char* ProjectKey = "Project";
constexpr const char* SkyKey = "Sky"; // the text rom --sky takes, or NoSkyText
constexpr const char* NoSkyText = "none";
constexpr const char* SkyColourProperty = "skyColour"; // a button's 15-bit colour

// The sky's choices in the order of its box.
enum class TSkyKind { Palette, Plain, Gradient };

// Red is in bits 0 to 4, green in 5 to 9 and blue in 10 to 14: 0x03E0 is green 31 with no red or
// blue.
QColor ShownColour(std::uint16_t colour) {
    return QColor(ConsoleColour::Shown(colour & 31), ConsoleColour::Shown((colour >> 5) & 31),
                  ConsoleColour::Shown((colour >> 10) & 31));
}

std::uint16_t ButtonColour(const QPushButton* button) {
    return static_cast<std::uint16_t>(button->property(SkyColourProperty).toUInt());
}

// The button shows its colour as the console shows it, with its #RRGGBB.
void SetButtonColour(QPushButton* button, std::uint16_t colour) {
    // The exact 15-bit value is kept as a property, so reading it back does not depend on the
    // colour shown. ButtonColour gives 0 for a button without it.
    button->setProperty(SkyColourProperty, static_cast<unsigned>(colour));
    const QColor shown = ShownColour(colour);
    button->setText(shown.name().toUpper());
    // Lightness runs from 0 to 255; the darker half gets white text so that the code stays
    // readable.
    button->setStyleSheet(QStringLiteral("background-color: %1; color: %2")
                              .arg(shown.name(), shown.lightness() < 128 ? "white" : "black"));
}

// The choices below the file dialog's own controls.
struct TChoiceControls {
    // All controls are children of Box, which deletes them; these pointers are good only while it
    // lives.
    QWidget* Box = nullptr;
    QDoubleSpinBox* TurnTime = nullptr;
    QCheckBox* Project = nullptr;
    QComboBox* Sky = nullptr;
    QPushButton* SkyTop = nullptr;
    QPushButton* SkyBottom = nullptr;

    // One colour is returned as a sky with equal ends, which is also how AddSkyControls recognises
    // it. A gradient with two equal colours therefore comes back as "one colour" the next time.
    std::optional<TEngineSky> ChosenSky() const {
        const auto kind = static_cast<TSkyKind>(Sky->currentIndex());
        if (kind == TSkyKind::Palette) return std::nullopt;
        const std::uint16_t top = ButtonColour(SkyTop);
        return TEngineSky{top, kind == TSkyKind::Gradient ? ButtonColour(SkyBottom) : top};
    }
};

// A button that asks for its colour and keeps it snapped to the console's 15 bits.
QPushButton* MakeColourButton(const char* name, const QString& title, std::uint16_t colour, QWidget* box) {
    auto* button = new QPushButton(box);
    button->setObjectName(QString::fromLatin1(name));
    SetButtonColour(button, colour);
    QObject::connect(button, &QPushButton::clicked, button, [button, title] {
        const QColor picked = QColorDialog::getColor(ShownColour(ButtonColour(button)), button, title);
        // An invalid colour means that the colour dialog was cancelled, so the button keeps its
        // own.
        if (!picked.isValid()) return;
        SetButtonColour(button, ConsoleColour::Key(static_cast<std::uint8_t>(picked.red()),
                                                   static_cast<std::uint8_t>(picked.green()),
                                                   static_cast<std::uint8_t>(picked.blue())));
    });
    return button;
}

void AddSkyControls(TChoiceControls& controls, const std::optional<TEngineSky>& sky, QWidget* box,
                    QHBoxLayout* row) {
    // Without a sky the buttons offer a day's blue, fading towards the horizon.
    const TEngineSky shown =
        sky.value_or(TEngineSky{ConsoleColour::Key(0x40, 0x80, 0xF0), ConsoleColour::Key(0xC0, 0xE0, 0xF8)});
    controls.Sky = new QComboBox(box);
    controls.Sky->setObjectName(QStringLiteral("Combo_Sky"));
    // The positions are cast to TSkyKind, so the items must stay in the order of that enum.
    controls.Sky->addItems(
        {QStringLiteral("palette colour 0"), QStringLiteral("one colour"), QStringLiteral("gradient")});
    controls.Sky->setToolTip(QStringLiteral("What the console paints above the horizon"));
    controls.SkyTop = MakeColourButton("Btn_SkyTop", QStringLiteral("Sky's colour (top)"), shown.Top, box);
    controls.SkyBottom = MakeColourButton("Btn_SkyBottom", QStringLiteral("Sky's colour above the horizon"),
                                          shown.Bottom, box);
    // The two pointers are captured by value because controls refers to a local of the caller,
    // which is gone by the time the user changes the box.
    const auto follow = [top = controls.SkyTop, bottom = controls.SkyBottom](int index) {
        top->setEnabled(static_cast<TSkyKind>(index) != TSkyKind::Palette);
        bottom->setEnabled(static_cast<TSkyKind>(index) == TSkyKind::Gradient);
    };
    QObject::connect(controls.Sky, &QComboBox::currentIndexChanged, controls.Sky, follow);
    const TSkyKind kind = !sky                      ? TSkyKind::Palette
                          : sky->Top == sky->Bottom ? TSkyKind::Plain
                                                    : TSkyKind::Gradient;
    controls.Sky->setCurrentIndex(static_cast<int>(kind));
    // Called by hand because setCurrentIndex signals only a change: the box already stands at 0
    // after its items were added, so for the palette's colour nothing would disable the buttons.
    follow(static_cast<int>(kind));
    auto* label = new QLabel(QStringLiteral("sky:"), box);
    label->setBuddy(controls.Sky);
    row->addSpacing(12);
    row->addWidget(label);
    row->addWidget(controls.Sky);
    row->addWidget(controls.SkyTop);
    row->addWidget(controls.SkyBottom);
}

TChoiceControls MakeChoiceControls(const TRomExportChoices& choices, QWidget* box) {
    // Only the first three members are set here; the sky's pointers stay null until AddSkyControls
    // fills them.
    TChoiceControls controls{box, new QDoubleSpinBox(box),
                             new QCheckBox(QStringLiteral("write the project too"), box)};
    box->setObjectName(QStringLiteral("Box_RomChoices"));
    controls.TurnTime->setObjectName(QStringLiteral("Spin_TurnTime"));
    // The range must come before the value, which the spin box would otherwise clamp to its
    // default range.
    controls.TurnTime->setRange(MinTurnSeconds, MaxTurnSeconds);
    // One decimal fits the tenths of a second in the settings, so what is shown is what is stored.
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
    AddSkyControls(controls, choices.Sky, box, row);
    row->addStretch(1);
    return controls;
}

} // namespace

std::string TRomExport::TitleFor(const QString& picture) {
    if (picture.isEmpty()) return DataFilesTitle;
    // As the converter names it: the file's name without its last ending.
    return std::filesystem::path(picture.toStdString()).stem().string();
}

// Fills the dialog and Choices on the first export only. An entry that is not read leaves the
// default in place and its flag false.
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
        // Stored tenths become seconds, 45 giving 4.5, and a value out of range is moved to the
        // nearest limit.
        Choices.TurnSeconds = std::clamp(tenths / 10.0, MinTurnSeconds, MaxTurnSeconds);
    }
    if (INI->ReadFeatureInt(ProjectKey, project, problem)) {
        ChoicesStored = true;
        Choices.Project = project == 1;
    }
    std::string sky;
    if (INI->ReadEntry(SkyKey, sky)) {
        if (sky == NoSkyText) {
            // "none" leaves Choices.Sky empty but still counts as stored, so StoreChoices keeps
            // the entry up to date.
            SkyStored = true;
        } else if (const std::optional<TEngineSky> read = EngineSkyFromText(sky)) {
            // Text that is no sky never gets here: the flag stays false and the entry is left
            // alone until a sky is chosen.
            SkyStored = true;
            Choices.Sky = read;
        }
    }
}

void TRomExport::StoreChoices() {
    if (!INI) return;
    INI->SelectSection(RomSection);
    // The sky has a key of its own, so that the other two are written as they were before it.
    if (ChoicesStored || Choices.TurnSeconds != TRomExportChoices{}.TurnSeconds ||
        Choices.Project != TRomExportChoices{}.Project) {
        // From now on defaults are written too. After 6.0 s was stored as 60, going back to 4.0 s
        // writes 40 instead of leaving the old entry to return in the next run.
        ChoicesStored = true;
        // Rounded rather than cut, since a tenth such as 4.1 has no exact binary form.
        INI->WriteEntryInt(TurnTimeKey, static_cast<std::int32_t>(std::lround(Choices.TurnSeconds * 10)));
        INI->WriteEntryInt(ProjectKey, Choices.Project ? 1 : 0);
    }
    if (SkyStored || Choices.Sky) {
        SkyStored = true;
        // A sky that was given up is overwritten with "none", or the next run would bring its
        // colours back.
        INI->WriteEntry(SkyKey, Choices.Sky ? EngineSkyText(*Choices.Sky) : NoSkyText);
    }
}

// "/out/map.sfc" gives "/out/map-project".
std::string TRomExport::ProjectFolderFor(const std::string& path) {
    const std::filesystem::path rom(path);
    return (rom.parent_path() / (rom.stem().string() + "-project")).string();
}

// The options are taken by value, as their turn time and sky are replaced by the chosen ones
// before the second build.
std::optional<QString> TRomExport::Export(const TMode7Data& data, TEngineRomOptions options) {
    if (!RomProgramAvailable()) {
        ShowErrorBox(
            QString::fromUtf8(RomProgramMissingText.data(), static_cast<int>(RomProgramMissingText.size())));
        return std::nullopt;
    }
    // Tried before the dialog, so that a camera the console cannot hold is said before a file is chosen.
    try {
        // The ROM of this trial is dropped; only whether it can be built matters, as the turn time
        // and sky are not chosen yet.
        BuildEngineRom(data, options);
    } catch (const std::exception& error) {
        ShowErrorBox(QStringLiteral("Cannot make the ROM: %1").arg(QString::fromUtf8(error.what())));
        return std::nullopt;
    }

    RestoreDialog();
    if (Dialog.FileName.empty()) Dialog.FileName = options.Title + ".sfc";
    // Must outlive the dialog, because its controls are read after the dialog has closed.
    QWidget box;
    const TChoiceControls controls = MakeChoiceControls(Choices, &box);
    // Cancelling leaves before Choices is touched, so changes made in the controls are forgotten.
    if (!RunFileDialog(Dialog, &box)) return std::nullopt;
    Choices.TurnSeconds = controls.TurnTime->value();
    Choices.Project = controls.Project->isChecked();
    Choices.Sky = controls.ChosenSky();
    if (INI) {
        INI->SelectSection(RomSection);
        INI->StoreDialog(&Dialog);
    }
    // Stored before the ROM is written, so the choices are kept even if writing fails.
    StoreChoices();
    std::string path = LastFileName;
    if (Dialog.FilterIndex == 1 && !HasFileEnding(path, ".sfc") && !HasFileEnding(path, ".smc"))
        path += ".sfc";
    // Taken from the completed path: "level.v2" has become "level.v2.sfc" and gives
    // "level.v2-project", where the bare name would have given "level-project".
    const std::string folder = ProjectFolderFor(path);
    try {
        options.TurnSeconds = Choices.TurnSeconds;
        options.Sky = Choices.Sky;
        TRom rom = BuildEngineRom(data, options);
        std::vector<TFileReplacement> outputs;
        // The project is made from the whole ROM, so this must come before its bytes are moved
        // into the outputs.
        if (Choices.Project) outputs = EngineProjectOutputs(rom, path, folder);
        outputs.push_back({path, std::move(rom.Bytes)});
        // With a project the list holds its files and the ROM, and is written from within
        // WriteIntoNewFolder; without one it holds the ROM alone and no folder is made.
        if (Choices.Project)
            WriteIntoNewFolder(folder, [&] { ReplaceFilesTogether(outputs); });
        else
            ReplaceFilesTogether(outputs);
    } catch (const std::exception& error) {
        ShowErrorBox(ErrorText(error));
        return std::nullopt;
    }
    QString note = QStringLiteral("ROM written: %1").arg(QFileInfo(QString::fromStdString(path)).fileName());
    // Names the folder without its path, as in "ROM written: level.sfc, its project in
    // level-project".
    if (Choices.Project)
        note += QStringLiteral(", its project in %1")
                    .arg(QString::fromStdString(std::filesystem::path(folder).filename().string()));
    return note;
}
