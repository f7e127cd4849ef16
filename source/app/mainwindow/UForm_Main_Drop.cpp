// Files dropped on the window: the artist's loop of export and reload without a dialog. Each file
// goes through the same load as its button, so the refusals are the same; the dialogs' remembered
// folders and names are left as they are, since no dialog ran.

#include "Application.h"
#include "DropHandler.h"
#include "PictureLoad.h"
#include "UForm_Main.h"
#include "UShared.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace {

QStringList LocalFiles(const QMimeData* mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

} // namespace

void TForm_Main::dragEnterEvent(QDragEnterEvent* event) {
    if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm_Main::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    Guarded([&] { DropFiles(paths); });
}

void TForm_Main::DropFiles(const QStringList& paths) {
    const TDropPlan plan = PlanDrop(paths);
    const QStringList loading =
        plan.Pictures + plan.OtherPictures + plan.VRAMs + plan.Tilemaps + plan.Palettes;
    // One question for the whole drop; refused files alone load nothing and ask nothing.
    if (!loading.isEmpty() &&
        !MayLeaveWork(loading.size() == 1
                          ? QStringLiteral("loading %1").arg(QFileInfo(loading.front()).fileName())
                          : QStringLiteral("loading the dropped files")))
        return;
    QStringList needsFitting;
    for (const QString& path : plan.Pictures) {
        const TLoadResult result = ImportPictureFile(Data, path.toStdString());
        // A BMP of another colour depth is a picture for fitting, not a file the import refuses.
        if (result == TLoadResult::BadColorDepth)
            needsFitting << path;
        else
            TakeImported(result, path.toStdString());
    }
    // A palette PNG keeps its own colours and indices, as the converter takes it; others are fitted.
    for (const QString& path : plan.OtherPictures) {
        if (IsPalettePng(path.toStdString()))
            LoadPictureFile(path.toStdString());
        else
            needsFitting << path;
    }
    for (const QString& path : plan.VRAMs) {
        // The palette of its stem comes with it, unless it was dropped too.
        const std::string palette = CompanionPalette(path.toStdString());
        const bool dropped = std::any_of(plan.Palettes.begin(), plan.Palettes.end(), [&](const QString& p) {
            return QFileInfo(p).absoluteFilePath() == QString::fromStdString(palette);
        });
        if (palette.empty() || dropped)
            LoadVRAMFile(path.toStdString());
        else
            OpenVRAMSet(path.toStdString());
    }
    for (const QString& path : plan.Tilemaps)
        LoadTilemapFile(path.toStdString());
    for (const QString& path : plan.Palettes)
        LoadPaletteFile(path.toStdString());
    // A fit ends later and replaces the whole workspace; of several pictures the last one counts,
    // as with imports.
    if (!needsFitting.isEmpty()) {
        if (!plan.VRAMs.isEmpty() || !plan.Tilemaps.isEmpty() || !plan.Palettes.isEmpty())
            ShowErrorBox(FitAloneText(needsFitting.back()));
        else
            FitFile(needsFitting.back().toStdString());
    }
    if (!plan.Refused.isEmpty()) ShowErrorBox(RefusedDropText(plan.Refused));
}
