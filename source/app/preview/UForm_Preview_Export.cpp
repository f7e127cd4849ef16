#include "Application.h"
#include "BmpWriter.h"
#include "FileIO.h"
#include "HdmaFormats.h"
#include "PngWriter.h"
#include "SourceText.h"
#include "UForm_Preview.h"
#include "UINI.h"
#include "UShared.h"

#include <QAction>
#include <QFileInfo>
#include <iterator>
#include <span>
#include <string_view>

namespace {

// The endings in the order of the filters (counted from 1).
constexpr std::string_view FrameEndings[] = {".png", ".bmp"};
constexpr const char* FrameFilter = "PNG picture (*.png)|*.png|BMP picture (*.bmp)|*.bmp";
constexpr std::string_view HdmaEndings[] = {".hdma", ".s", ".asm", ".c", ".bin"};
constexpr THdmaFormat HdmaFormats[] = {THdmaFormat::Hdma, THdmaFormat::Ca65, THdmaFormat::Wla, THdmaFormat::C,
                                       THdmaFormat::Raw};
static_assert(std::size(HdmaEndings) == std::size(HdmaFormats));
constexpr const char* HdmaFilter =
    "HDMA tables (*.hdma)|*.hdma|ca65 source (*.s)|*.s|WLA-DX source (*.asm)|*.asm|"
    "C source (*.c)|*.c|raw matrix words (*.bin)|*.bin";

// Which of the endings the chosen name asks for: its own ending if it is one of them, else the
// filter's, which is then added to the name.
std::size_t ChosenEnding(std::string& path, std::int32_t filterIndex,
                         std::span<const std::string_view> endings) {
    for (std::size_t i = 0; i < endings.size(); ++i)
        if (HasFileEnding(path, endings[i])) return i;
    const bool known = filterIndex >= 1 && static_cast<std::size_t>(filterIndex) <= endings.size();
    const std::size_t chosen = known ? static_cast<std::size_t>(filterIndex) - 1 : 0;
    path += endings[chosen];
    return chosen;
}

} // namespace

void TForm_Preview::AddExportAction() {
    Dlg_ExportFrame.Name = "Dlg_ExportFrame";
    Dlg_ExportFrame.Kind = TFileDialogKind::Save;
    Dlg_ExportFrame.FileName = "frame.png";
    Dlg_ExportFrame.Filter = FrameFilter;
    Dlg_ExportFrame.Title = "Save the preview frame";
    Dlg_ExportHdma.Name = "Dlg_ExportHdma";
    Dlg_ExportHdma.Kind = TFileDialogKind::Save;
    Dlg_ExportHdma.FileName = "frame.hdma";
    Dlg_ExportHdma.Filter = HdmaFilter;
    Dlg_ExportHdma.Title = "Save the HDMA tables";

    auto* action = new QAction(QStringLiteral("Export frame and HDMA tables"), this);
    action->setObjectName(QStringLiteral("Action_Export"));
    action->setShortcut(Qt::CTRL | Qt::Key_E);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    connect(action, &QAction::triggered, this, [this] { Guarded([&] { ExportFrame(); }); });
}

void TForm_Preview::RememberExportDialog(TFileDialogState& dialog) {
    if (!INI) return;
    INI->SelectSection(objectName().toStdString());
    INI->StoreDialog(&dialog);
}

void TForm_Preview::ExportFrame() {
    // Read from the settings on first use only, so that a window never exported touches nothing.
    if (!ExportDialogsRestored_ && INI) {
        ExportDialogsRestored_ = true;
        INI->SelectSection(objectName().toStdString());
        INI->RestoreDialog(&Dlg_ExportFrame);
        INI->RestoreDialog(&Dlg_ExportHdma);
    }
    const TMode7Camera camera = Camera_;
    const TScreenOver over = Over_;
    TIndexedPicture frame;
    const TCameraLines lines = RenderCameraFrame(Data_, camera, over, frame);

    if (RunFileDialog(Dlg_ExportFrame)) {
        RememberExportDialog(Dlg_ExportFrame);
        std::string path = LastFileName;
        if (ChosenEnding(path, Dlg_ExportFrame.FilterIndex, FrameEndings) == 0)
            WritePngFile(path, frame);
        else
            WriteBmpFile(path, frame);
        // The tables belong with the frame: where it went, under its name, in the tables' own format.
        const QFileInfo saved(QString::fromStdString(path));
        Dlg_ExportHdma.SetInitialDir(saved.absolutePath().toStdString());
        const std::int32_t format = Dlg_ExportHdma.FilterIndex;
        const bool known = format >= 1 && static_cast<std::size_t>(format) <= std::size(HdmaEndings);
        Dlg_ExportHdma.FileName = saved.completeBaseName().toStdString() +
                                  std::string(HdmaEndings[known ? static_cast<std::size_t>(format) - 1 : 0]);
    }
    if (RunFileDialog(Dlg_ExportHdma)) {
        RememberExportDialog(Dlg_ExportHdma);
        std::string path = LastFileName;
        const std::size_t chosen = ChosenEnding(path, Dlg_ExportHdma.FilterIndex, HdmaEndings);
        const THdmaSet set{{lines.Lines}, false, over};
        ReplaceFileAtomically(path, EncodeHdmaSet(set, HdmaFormats[chosen], SourceSymbol(path)));
    }
}
