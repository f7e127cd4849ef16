// File > Export ROM from the window (the work is RomExport's): off while nothing is loaded, flown on
// the console's camera engine from the preview's camera while the preview is open. File > Export map as PNG
// and Export for Tiled (the work is MapExport's), named after the picture or data files as the ROM is.

#include "RomExport.h"
#include "UForm_Main.h"
#include "UForm_Preview.h"
#include "UShared.h"

bool TForm_Main::HoldsWork() const {
    if (HasUnsavedWork()) return true;
    for (const QString& name : Document_.SourceNames())
        if (!name.isEmpty()) return true;
    return false;
}

std::string TForm_Main::RomTitleText() const {
    return TRomExport::TitleFor(Document_.SourceNames()[static_cast<std::size_t>(TSourceKind::Picture)]);
}

void TForm_Main::GUI_ExportRom() {
    if (!HoldsWork()) {
        ShowMessageDlg(QStringLiteral("There is nothing to export yet: load a picture or data files first."),
                       TMsgDlgType::Information, MsgDlgButton::OK, 0);
        return;
    }
    TEngineRomOptions options;
    if (PreviewWindow && PreviewWindow->isVisible()) {
        options.Camera = PreviewWindow->Camera();
        options.Over = PreviewWindow->ScreenOver();
    }
    options.Title = RomTitleText();
    if (const std::optional<QString> note = Rom.Export(Data, options)) ShowNote(*note);
}

void TForm_Main::GUI_ExportMapPng() {
    if (const std::optional<QString> note = MapExport.ExportPng(Data, RomTitleText())) ShowNote(*note);
}

void TForm_Main::GUI_ExportTiled() {
    if (const std::optional<QString> note = MapExport.ExportTiled(Data, RomTitleText())) ShowNote(*note);
}
