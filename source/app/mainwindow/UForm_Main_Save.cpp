// The work saved and opened as one set: File > Save (Ctrl+S) writes the VRAM image and the palette
// of the set's stem together, File > Save as (Ctrl+Shift+S) asks for the stem and its folder once,
// File > Open opens a file by name as a start parameter does. None of them touches the seven
// buttons' dialogs; their own dialogs start beside what is open and are not kept between runs.

#include "Application.h"
#include "DropHandler.h"
#include "Recovery.h"
#include "UForm_Main.h"
#include "UShared.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

namespace {

// The chosen name without the ending of either file of the set.
std::string StemOf(const std::string& path) {
    for (const char* ending : {TDocument::VRAMEnding, TDocument::PaletteEnding})
        if (QString::fromStdString(path).endsWith(QString::fromLatin1(ending), Qt::CaseInsensitive))
            return path.substr(0, path.size() - std::char_traits<char>::length(ending));
    return path;
}

// The folder and stem the document names, for a dialog to start from.
void StartBeside(TFileDialogState& dialog, const std::string& stem, const char* ending) {
    if (stem.empty()) return;
    const QFileInfo info(QString::fromStdString(stem));
    if (info.absoluteDir().exists()) dialog.SetInitialDir(info.absolutePath().toStdString());
    if (ending) dialog.FileName = info.fileName().toStdString() + ending;
}

} // namespace

void TForm_Main::SetUpSave() {
    Dlg_SaveSet.Name = "Dlg_SaveSet";
    Dlg_SaveSet.Kind = TFileDialogKind::Save;
    Dlg_SaveSet.Title = "Save as";
    Dlg_SaveSet.Filter = "VRAM image and palette (*.vram, *.pal)|*.vram|*.*|*.*";
    Dlg_SaveSet.OverwritePrompt = true;
    Dlg_SaveSet.SetInitialDir(FallbackFolder());
    Dlg_Open.Name = "Dlg_Open";
    Dlg_Open.Kind = TFileDialogKind::Open;
    Dlg_Open.Title = "Open";
    Dlg_Open.Filter = "Pictures and data sets|*.bmp;*.png;*.jpg;*.jpeg;*.vram;*.pal;*.bin|*.*|*.*";
    Dlg_Open.SetInitialDir(FallbackFolder());
    const auto command = [this](const char* name, const char* text, auto handler) {
        QAction* action = AddCommand(name, QString::fromUtf8(text));
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    command("Action_Open", "Open...", &TForm_Main::GUI_Open);
    command("Action_Save", "Save", &TForm_Main::GUI_Save);
    command("Action_SaveAs", "Save as...", &TForm_Main::GUI_SaveAs);
    connect(&Document_, &TDocument::Saved, this, [this] {
        RememberOpened(Document_.Stem() + TDocument::VRAMEnding, TOpenWay::VRAM);
        ShowNote(QStringLiteral("saved %1")
                     .arg(QFileInfo(QString::fromStdString(Document_.Stem())).fileName() +
                          QStringLiteral(".vram, .pal")));
    });
}

bool TForm_Main::GUI_Save() {
    const std::string stem = Document_.Stem();
    if (stem.empty()) return GUI_SaveAs();
    Document_.SaveSet(stem);
    return true;
}

bool TForm_Main::GUI_SaveAs() {
    StartBeside(Dlg_SaveSet, Document_.Stem(), TDocument::VRAMEnding);
    if (!RunFileDialog(Dlg_SaveSet)) return false;
    Document_.SaveSet(StemOf(LastFileName));
    return true;
}

void TForm_Main::GUI_Open() {
    if (!MayLeaveWork(QStringLiteral("opening a file"))) return;
    StartBeside(Dlg_Open, Document_.Stem(), nullptr);
    if (!RunFileDialog(Dlg_Open)) return;
    OpenFile(LastFileName);
}

std::string TForm_Main::CompanionPalette(const std::string& vram) const {
    const QFileInfo info(QString::fromStdString(vram));
    const QString palette = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                            QString::fromLatin1(TDocument::PaletteEnding);
    const QFileInfo companion(palette);
    if (!companion.isFile() || companion.absoluteFilePath() == info.absoluteFilePath() ||
        ClassifyDrop(palette, companion.size()) != TDropKind::Palette)
        return {};
    return palette.toStdString();
}

bool TForm_Main::OpenVRAMSet(const std::string& path) {
    if (!LoadVRAMFile(path)) return false;
    if (const std::string palette = CompanionPalette(path); !palette.empty()) LoadPaletteFile(palette);
    return true;
}

void TForm_Main::OfferRecovery() {
    TRecoveryCopy& recovery = Document_.Recovery();
    for (const TRecoveryCopy::TOrphan& orphan : recovery.TakeOrphans()) {
        const TRecoveryCopy::TContents& copy = orphan.Contents;
        const std::string& named = !copy.Picture.empty() ? copy.Picture : copy.Stem;
        const QString on =
            named.empty() ? QString()
                          : QStringLiteral(" on %1").arg(QFileInfo(QString::fromStdString(named)).fileName());
        TMessageBox question;
        question.Kind = TMsgDlgType::Confirmation;
        question.Caption = ApplicationTitle();
        question.Text = QStringLiteral("Recover the unsaved work%1 from %2?")
                            .arg(on, copy.Changed.toString(QStringLiteral("HH:mm")));
        question.Buttons = MsgDlgButton::Yes | MsgDlgButton::No;
        question.YesText = QStringLiteral("Recover");
        question.NoText = QStringLiteral("Discard");
        const std::uint16_t answer = ShowMessageBox(question);
        if (answer == ModalResult::Yes) {
            if (!Document_.Recover(copy.VRAM, copy.Palette, copy.Picture, copy.Stem)) continue;
            recovery.Drop(orphan);
            // One window holds one work; the other copies wait for the next start.
            break;
        }
        if (answer == ModalResult::No) recovery.Drop(orphan);
    }
    recovery.ReleaseOrphans();
}
