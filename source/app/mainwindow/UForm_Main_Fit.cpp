// Fitting any picture from the window: Ctrl+F chooses a picture and fits it with the last options,
// Ctrl+Shift+F sets those options (the fit runner, FitRunner.h, does the work off the window's
// thread). The workspace takes the result only once it is complete, and a cancel or a failure
// leaves it as it was. The quality of the last fit shows in a status bar section of its own,
// beside the tile count.

#include "Application.h"
#include "FitQuality.h"
#include "UForm_Main.h"
#include "UShared.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

void TForm_Main::SetUpFit() {
    FitQualityText = new QLabel(StatusBar);
    FitQualityText->setObjectName(QStringLiteral("FitQualityText"));
    FitQualityText->setVisible(false);
    StatusBar->addPermanentWidget(FitQualityText);

    Action_FitPicture = AddCommand("Action_FitPicture", "fit picture…");
    Action_FitOptions = AddCommand("Action_FitOptions", "fit options…");

    connect(Action_FitPicture, &QAction::triggered, this, [this] {
        Guarded([&] {
            if (IsFitting() || !MayLeaveWork(QStringLiteral("fitting a picture"))) return;
            RestoreFitSettings();
            if (!RunFileDialog(Dlg_FitPicture)) return;
            Fit.MarkUsed();
            FitFile(LastFileName);
        });
    });
    connect(Action_FitOptions, &QAction::triggered, this, [this] { Guarded([&] { Fit.EditOptions(); }); });
}

void TForm_Main::StoreFitSettings() {
    Fit.StoreSettings();
}

void TForm_Main::RestoreFitSettings() {
    Fit.RestoreSettings();
}

void TForm_Main::ClearFitQuality() {
    FitQualityText->clear();
    FitQualityText->setVisible(false);
}

bool TForm_Main::IsFitting() const {
    return Fit.IsRunning();
}

void TForm_Main::FitFile(const std::string& path) {
    FitFile(path, Fit.Options, false);
}

void TForm_Main::FitFile(const std::string& path, const TFitOptions& options, bool reload) {
    // A file opened by name, not just chosen in the fit's dialog, is named in the box about it.
    const bool named = OpeningByName;
    Fit.Start(path, options, reload,
              [this, named](const TFitRunner::TOutcome& outcome) { TakeFit(outcome, named); });
}

void TForm_Main::TakeFit(const TFitRunner::TOutcome& outcome, bool named) {
    if (!outcome.Result) {
        // A picture saved halfway is fitted again on its next change.
        if (outcome.Reload)
            NoteReloadFailure(outcome.Path, outcome.Failure);
        else if (named)
            ShowErrorBox(
                QStringLiteral("Cannot read \"%1\": %2")
                    .arg(QFileInfo(QString::fromStdString(outcome.Path)).fileName(), outcome.Failure));
        else
            ShowErrorBox(outcome.Failure);
        return;
    }
    const TMode7Data& fitted = *outcome.Result->Data;
    Data.Palette = fitted.Palette;
    Data.TileCount = fitted.TileCount;
    Data.Tilemap = fitted.Tilemap;
    Data.Tiles = fitted.Tiles;
    Data.ApplyPalette(Data.MapPicture);
    std::copy(fitted.MapPicture.Data(), fitted.MapPicture.Data() + fitted.MapPicture.ByteCount(),
              Data.MapPicture.Data());
    TookFile(outcome.Path, TSourceKind::Picture, &outcome.Options);
    const TFitQuality& quality = outcome.Result->Quality;
    QString text = QStringLiteral(" psnr: %1 colours: %2 tiles: %3 ")
                       .arg(QString::fromStdString(PsnrText(quality)))
                       .arg(quality.ColorsUsed)
                       .arg(quality.TilesUsed);
    if (quality.Aligned) text += QStringLiteral("offset: %1 %2 ").arg(quality.Offset.X).arg(quality.Offset.Y);
    FitQualityText->setText(text);
    FitQualityText->setVisible(true);
    if (outcome.Reload)
        Reloaded(outcome.Path);
    else
        Document_.Replaced(TDocument::TPart::Whole);
}
