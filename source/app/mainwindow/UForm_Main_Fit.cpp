// Fitting any picture into the Mode 7 budgets from the window: Ctrl+F picks a PNG or BMP and fits it
// with the last options chosen (Ctrl+Shift+F), off the window's thread. A fit that runs longer than
// about half a second shows its progress and can be cancelled; the workspace takes the result only
// once it is complete, and a cancel or a failure leaves it as it was. The quality of the last fit
// shows in a status bar section of its own, beside the tile count.
//
// The file dialog and the options are kept in the settings section "Form_Main_Fit", read when first
// needed and written at close only when this run used them, so that a run without fitting leaves
// the settings file as it was; the alignment's entries only once an alignment has been chosen.

#include "Application.h"
#include "FileIO.h"
#include "FitJobs.h"
#include "FitPicture.h"
#include "FitQuality.h"
#include "UForm_Main.h"
#include "UINI.h"
#include "UShared.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QSpinBox>
#include <QStatusBar>
#include <atomic>
#include <memory>
#include <thread>

namespace {

const char* const FitSection = "Form_Main_Fit";
constexpr int ProgressDelayMs = 500;

const char* DitherName(TDither dither) {
    switch (dither) {
    case TDither::Ordered:
        return "ordered";
    case TDither::Diffusion:
        return "diffusion";
    case TDither::None:
        break;
    }
    return "none";
}

} // namespace

struct TForm_Main::TFitSession : QObject {
    explicit TFitSession(QObject* parent) : QObject(parent) {}
    ~TFitSession() override {
        Cancel = true;
        if (Worker.joinable()) Worker.join();
    }

    TFitOptions Options;
    bool Restored = false;  // the settings section was read
    bool AlignKept = false; // the alignment was read from the settings or chosen: it is written
    bool Used = false;      // this run chose a picture or options: the section is written at close
    std::thread Worker;
    std::atomic<bool> Cancel{false};
    QProgressDialog* Progress = nullptr; // while a fit runs
    QLabel* Quality = nullptr;
};

void TForm_Main::SetUpFit() {
    Fit = new TFitSession(this);
    Dlg_FitPicture.Name = "Dlg_FitPicture";
    Dlg_FitPicture.Kind = TFileDialogKind::Open;
    Dlg_FitPicture.SetInitialDir(FallbackFolder());
    Dlg_FitPicture.Filter = "PNG and BMP pictures|*.png;*.bmp|*.*|*.*";

    Fit->Quality = new QLabel(StatusBar);
    Fit->Quality->setObjectName(QStringLiteral("FitQualityText"));
    Fit->Quality->setVisible(false);
    StatusBar->addPermanentWidget(Fit->Quality);

    Action_FitPicture = AddCommand("Action_FitPicture", "fit picture…");
    Action_FitOptions = AddCommand("Action_FitOptions", "fit options…");

    connect(Action_FitPicture, &QAction::triggered, this, [this] {
        Guarded([&] {
            if (IsFitting() || !MayLeaveWork(QStringLiteral("fitting a picture"))) return;
            RestoreFitSettings();
            if (!RunFileDialog(Dlg_FitPicture)) return;
            Fit->Used = true;
            FitFile(LastFileName);
        });
    });
    connect(Action_FitOptions, &QAction::triggered, this, [this] {
        Guarded([&] {
            RestoreFitSettings();
            QDialog dialog(this);
            dialog.setObjectName(QStringLiteral("Dlg_FitOptions"));
            dialog.setWindowTitle(QStringLiteral("fit options"));
            auto* layout = new QFormLayout(&dialog);
            auto* colours = new QSpinBox(&dialog);
            colours->setObjectName(QStringLiteral("Colors"));
            colours->setRange(1, 256);
            colours->setValue(Fit->Options.Colors);
            auto* tiles = new QSpinBox(&dialog);
            tiles->setObjectName(QStringLiteral("Tiles"));
            tiles->setRange(1, 256);
            tiles->setValue(Fit->Options.Tiles);
            auto* dither = new QComboBox(&dialog);
            dither->setObjectName(QStringLiteral("Dither"));
            dither->addItems(
                {QStringLiteral("none"), QStringLiteral("ordered"), QStringLiteral("diffusion")});
            dither->setCurrentIndex(static_cast<int>(Fit->Options.Dither));
            layout->addRow(QStringLiteral("colours:"), colours);
            layout->addRow(QStringLiteral("tiles:"), tiles);
            layout->addRow(QStringLiteral("dither:"), dither);
            // Where the picture lies on the map: top-left, the offset with the fewest distinct
            // cells, or an offset of the user's.
            auto* align = new QComboBox(&dialog);
            align->setObjectName(QStringLiteral("Align"));
            align->addItems({QStringLiteral("top-left"), QStringLiteral("offset"), QStringLiteral("auto")});
            align->setCurrentIndex(static_cast<int>(Fit->Options.Align));
            QSpinBox* offset[2];
            for (int i = 0; i < 2; ++i) {
                offset[i] = new QSpinBox(&dialog);
                offset[i]->setObjectName(QString::fromLatin1(i == 0 ? "AlignX" : "AlignY"));
                offset[i]->setRange(0, 7);
                offset[i]->setValue(i == 0 ? Fit->Options.Offset.X : Fit->Options.Offset.Y);
                offset[i]->setEnabled(Fit->Options.Align == TAlign::Fixed);
                connect(align, &QComboBox::currentIndexChanged, offset[i], [box = offset[i]](int index) {
                    box->setEnabled(index == static_cast<int>(TAlign::Fixed));
                });
            }
            layout->addRow(QStringLiteral("align:"), align);
            layout->addRow(QStringLiteral("offset x:"), offset[0]);
            layout->addRow(QStringLiteral("offset y:"), offset[1]);
            auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
            layout->addRow(buttons);
            connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
            connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
            if (dialog.exec() != QDialog::Accepted) return;
            Fit->Options = {colours->value(),
                            tiles->value(),
                            static_cast<TDither>(dither->currentIndex()),
                            static_cast<TAlign>(align->currentIndex()),
                            {offset[0]->value(), offset[1]->value()}};
            Fit->AlignKept = Fit->AlignKept || Fit->Options.Align != TAlign::None;
            Fit->Used = true;
        });
    });
}

void TForm_Main::RestoreFitSettings() {
    if (Fit->Restored || !INI) return;
    Fit->Restored = true;
    INI->SelectSection(FitSection);
    INI->RestoreDialog(&Dlg_FitPicture);
    std::int32_t value = 0;
    if (INI->ReadEntryInt("Colors", value)) Fit->Options.Colors = std::clamp(value, 1, 256);
    if (INI->ReadEntryInt("Tiles", value)) Fit->Options.Tiles = std::clamp(value, 1, 256);
    std::string dither;
    if (INI->ReadEntry("Dither", dither))
        for (TDither kind : {TDither::None, TDither::Ordered, TDither::Diffusion})
            if (dither == DitherName(kind)) Fit->Options.Dither = kind;
    std::string align;
    if (INI->ReadEntry("Align", align)) {
        Fit->AlignKept = true;
        Fit->Options.Align = align == "auto"     ? TAlign::Auto
                             : align == "offset" ? TAlign::Fixed
                                                 : TAlign::None;
        if (INI->ReadEntryInt("AlignX", value)) Fit->Options.Offset.X = std::clamp(value, 0, 7);
        if (INI->ReadEntryInt("AlignY", value)) Fit->Options.Offset.Y = std::clamp(value, 0, 7);
    }
}

void TForm_Main::ClearFitQuality() {
    Fit->Quality->clear();
    Fit->Quality->setVisible(false);
}

bool TForm_Main::IsFitting() const {
    return Fit->Worker.joinable();
}

void TForm_Main::FitFile(const std::string& path) {
    FitFile(path, Fit->Options, false);
}

void TForm_Main::FitFile(const std::string& path, const TFitOptions& options, bool reload) {
    if (IsFitting()) return;
    // Opened here, so that a missing file is reported like any other load's. The worker reads
    // only the parts the fit keeps, and a stream no further than its bound, so that a huge file
    // costs no more than a small one.
    auto source = std::make_shared<TFileSource>(path);
    Fit->Cancel = false;
    auto* progress =
        new QProgressDialog(QStringLiteral("fitting picture…"), QStringLiteral("Cancel"), 0, 100, this);
    progress->setObjectName(QStringLiteral("FitProgress"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(ProgressDelayMs);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);
    connect(progress, &QProgressDialog::canceled, Fit, [session = Fit] { session->Cancel = true; });
    Fit->Progress = progress;

    TFitSession* session = Fit;
    session->Worker = std::thread([this, session, source, options, path, reload]() mutable {
        TFitControl control;
        control.Cancelled = [session] { return session->Cancel.load(); };
        control.Progress = [session, progress = session->Progress](int percent) {
            QMetaObject::invokeMethod(
                progress, [progress, percent] { progress->setValue(percent); }, Qt::QueuedConnection);
        };
        auto result = std::make_shared<TFitResult>();
        QString failure;
        bool cancelled = false;
        try {
            TFitInput input = ReadFitInput(*source, options);
            // What a stream kept is let go before the fit's own memory is taken.
            source.reset();
            // The window's fits use the threads TARNWICK_JOBS names, or all cores.
            TFitOptions threaded = options;
            threaded.Jobs = FitJobs::FromEnvironment();
            *result = FitPicture(std::move(input), threaded, control);
        } catch (const TFitCancelled&) {
            cancelled = true;
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // Back on the window's thread: take the result over, or report why there is none.
        QMetaObject::invokeMethod(
            session,
            [this, session, result, failure, cancelled, path, options, reload] {
                session->Worker.join();
                session->Progress->deleteLater();
                session->Progress = nullptr;
                if (cancelled) return;
                if (!failure.isEmpty()) {
                    // A picture saved halfway is fitted again on its next change.
                    if (reload)
                        NoteReloadFailure(path, failure);
                    else
                        ShowErrorBox(failure);
                    return;
                }
                const TMode7Data& fitted = *result->Data;
                Data.Palette = fitted.Palette;
                Data.TileCount = fitted.TileCount;
                Data.Tilemap = fitted.Tilemap;
                Data.Tiles = fitted.Tiles;
                Data.ApplyPalette(Data.MapPicture);
                std::copy(fitted.MapPicture.Data(), fitted.MapPicture.Data() + fitted.MapPicture.ByteCount(),
                          Data.MapPicture.Data());
                Guarded([&] {
                    TookFile(path, TSourceKind::Picture, &options);
                    const TFitQuality& quality = result->Quality;
                    QString text = QStringLiteral(" psnr: %1 colours: %2 tiles: %3 ")
                                       .arg(QString::fromStdString(PsnrText(quality)))
                                       .arg(quality.ColorsUsed)
                                       .arg(quality.TilesUsed);
                    if (quality.Aligned)
                        text += QStringLiteral("offset: %1 %2 ").arg(quality.Offset.X).arg(quality.Offset.Y);
                    session->Quality->setText(text);
                    session->Quality->setVisible(true);
                    if (reload)
                        Reloaded(path);
                    else
                        RefreshViews(true);
                });
            },
            Qt::QueuedConnection);
    });
}

void TForm_Main::StoreFitSettings() {
    if (!Fit->Used) return;
    INI->SelectSection(FitSection);
    INI->StoreDialog(&Dlg_FitPicture);
    INI->WriteEntryInt("Colors", Fit->Options.Colors);
    INI->WriteEntryInt("Tiles", Fit->Options.Tiles);
    INI->WriteEntry("Dither", DitherName(Fit->Options.Dither));
    if (!Fit->AlignKept) return;
    const TAlign align = Fit->Options.Align;
    INI->WriteEntry("Align", align == TAlign::Auto ? "auto" : align == TAlign::Fixed ? "offset" : "none");
    INI->WriteEntryInt("AlignX", Fit->Options.Offset.X);
    INI->WriteEntryInt("AlignY", Fit->Options.Offset.Y);
}
