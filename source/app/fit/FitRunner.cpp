#include "FitRunner.h"

#include "Application.h"
#include "FileIO.h"
#include "FitJobs.h"
#include "FitOptionNames.h"
#include "UINI.h"
#include "UShared.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QSpinBox>
#include <atomic>
#include <memory>
#include <thread>

namespace {

const char* const FitSection = "Form_Main_Fit";
constexpr int ProgressDelayMs = 500;

// The names are the converter's: a literal each, so the view's data ends in a zero.
const char* DitherName(TDither dither) {
    return FitOptionNames::DitherName(dither).data();
}

} // namespace

TFitRunner::TFitRunner(QWidget* owner) : QObject(owner), Owner(owner) {
    setObjectName(QStringLiteral("FitRunner"));
    Dialog.Name = "Dlg_FitPicture";
    Dialog.Kind = TFileDialogKind::Open;
    Dialog.SetInitialDir(FallbackFolder());
    Dialog.Filter = "PNG, JPEG and BMP pictures|*.png;*.jpg;*.jpeg;*.bmp|*.*|*.*";
}

TFitRunner::~TFitRunner() {
    Cancel = true;
    if (Worker.joinable()) Worker.join();
}

bool TFitRunner::EditOptions() {
    RestoreSettings();
    QDialog dialog(Owner);
    dialog.setObjectName(QStringLiteral("Dlg_FitOptions"));
    dialog.setWindowTitle(QStringLiteral("fit options"));
    auto* layout = new QFormLayout(&dialog);
    auto* colours = new QSpinBox(&dialog);
    colours->setObjectName(QStringLiteral("Colors"));
    colours->setRange(1, 256);
    colours->setValue(Options.Colors);
    auto* tiles = new QSpinBox(&dialog);
    tiles->setObjectName(QStringLiteral("Tiles"));
    tiles->setRange(1, 256);
    tiles->setValue(Options.Tiles);
    auto* dither = new QComboBox(&dialog);
    dither->setObjectName(QStringLiteral("Dither"));
    for (const std::string_view name : FitOptionNames::Dithers)
        dither->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    dither->setCurrentIndex(static_cast<int>(Options.Dither));
    layout->addRow(QStringLiteral("colours:"), colours);
    layout->addRow(QStringLiteral("tiles:"), tiles);
    layout->addRow(QStringLiteral("dither:"), dither);
    // Where the picture lies on the map: top-left, the offset with the fewest distinct
    // cells, or an offset of the user's.
    auto* align = new QComboBox(&dialog);
    align->setObjectName(QStringLiteral("Align"));
    align->addItems({QStringLiteral("top-left"), QStringLiteral("offset"), QStringLiteral("auto")});
    align->setCurrentIndex(static_cast<int>(Options.Align));
    QSpinBox* offset[2];
    for (int i = 0; i < 2; ++i) {
        offset[i] = new QSpinBox(&dialog);
        offset[i]->setObjectName(QString::fromLatin1(i == 0 ? "AlignX" : "AlignY"));
        offset[i]->setRange(0, 7);
        offset[i]->setValue(i == 0 ? Options.Offset.X : Options.Offset.Y);
        offset[i]->setEnabled(Options.Align == TAlign::Fixed);
        connect(align, &QComboBox::currentIndexChanged, offset[i],
                [box = offset[i]](int index) { box->setEnabled(index == static_cast<int>(TAlign::Fixed)); });
    }
    layout->addRow(QStringLiteral("align:"), align);
    layout->addRow(QStringLiteral("offset x:"), offset[0]);
    layout->addRow(QStringLiteral("offset y:"), offset[1]);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return false;
    Options = {colours->value(),
               tiles->value(),
               static_cast<TDither>(dither->currentIndex()),
               static_cast<TAlign>(align->currentIndex()),
               {offset[0]->value(), offset[1]->value()}};
    AlignKept = AlignKept || Options.Align != TAlign::None;
    Used = true;
    return true;
}

void TFitRunner::RestoreSettings() {
    if (Restored || !INI) return;
    Restored = true;
    INI->SelectSection(FitSection);
    INI->RestoreDialog(&Dialog);
    // A value that is no number is named and keeps its default; the others are read all the same.
    std::string problems;
    const auto readInt = [&](const char* key, int& into, int low, int high) {
        std::int32_t value = 0;
        std::string problem;
        if (INI->ReadFeatureInt(key, value, problem)) into = std::clamp(value, low, high);
        if (!problem.empty()) problems += (problems.empty() ? "" : "\n") + problem;
    };
    readInt("Colors", Options.Colors, 1, 256);
    readInt("Tiles", Options.Tiles, 1, 256);
    std::string dither;
    if (INI->ReadEntry("Dither", dither))
        for (TDither kind : {TDither::None, TDither::Ordered, TDither::Diffusion})
            if (dither == DitherName(kind)) Options.Dither = kind;
    std::string align;
    if (INI->ReadEntry("Align", align)) {
        AlignKept = true;
        Options.Align = align == "auto" ? TAlign::Auto : align == "offset" ? TAlign::Fixed : TAlign::None;
        readInt("AlignX", Options.Offset.X, 0, 7);
        readInt("AlignY", Options.Offset.Y, 0, 7);
    }
    if (!problems.empty()) ShowErrorBox(QString::fromStdString(problems));
}

void TFitRunner::Start(const std::string& path, const TFitOptions& options, bool reload, TDone done) {
    if (IsRunning()) return;
    // A file is opened here, so that a missing one is reported like any other load's. A pipe or
    // device is opened and read by the worker, where waiting for its writer holds nothing up and
    // Cancel ends the wait. The worker reads only the parts the fit keeps, and a stream no further
    // than its bound, so that a huge file costs no more than a small one.
    std::shared_ptr<TFileSource> source;
    if (!IsStreamNode(path)) source = std::make_shared<TFileSource>(path);
    Cancel = false;
    auto* progress =
        new QProgressDialog(QStringLiteral("fitting picture…"), QStringLiteral("Cancel"), 0, 100, Owner);
    progress->setObjectName(QStringLiteral("FitProgress"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(ProgressDelayMs);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);
    connect(progress, &QProgressDialog::canceled, this, [this] { Cancel = true; });
    Progress = progress;

    Worker = std::thread([this, progress, source, options, path, reload, done = std::move(done)]() mutable {
        TFitControl control;
        control.Cancelled = [this] { return Cancel.load(); };
        control.Progress = [progress](int percent) {
            QMetaObject::invokeMethod(
                progress, [progress, percent] { progress->setValue(percent); }, Qt::QueuedConnection);
        };
        auto result = std::make_shared<TFitResult>();
        QString failure;
        bool cancelled = false;
        try {
            if (!source) source = std::make_shared<TFileSource>(path, [this] { return Cancel.load(); });
            TFitInput input = ReadFitInput(*source, options);
            // What a stream kept is let go before the fit's own memory is taken.
            source.reset();
            // The window's fits use the threads TARNWICK_JOBS names, or all cores.
            TFitOptions threaded = options;
            threaded.Jobs = FitJobs::FromEnvironment();
            *result = FitPicture(std::move(input), threaded, control);
        } catch (const TFitCancelled&) {
            cancelled = true;
        } catch (const TReadCancelled&) {
            cancelled = true;
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // Back on the window's thread; a runner gone by then takes nothing.
        QMetaObject::invokeMethod(
            this,
            [this, result, failure, cancelled, path, options, reload, done] {
                Worker.join();
                // Gone before any box about the fit, which would otherwise stand beside it.
                Progress->cancel();
                Progress->hide();
                Progress->deleteLater();
                Progress = nullptr;
                if (cancelled) return;
                TOutcome outcome{path, options, reload, nullptr, failure};
                if (failure.isEmpty()) outcome.Result = result;
                Guarded([&] { done(outcome); });
            },
            Qt::QueuedConnection);
    });
}

void TFitRunner::StoreSettings() {
    if (!Used) return;
    INI->SelectSection(FitSection);
    INI->StoreDialog(&Dialog);
    INI->WriteEntryInt("Colors", Options.Colors);
    INI->WriteEntryInt("Tiles", Options.Tiles);
    INI->WriteEntry("Dither", DitherName(Options.Dither));
    if (!AlignKept) return;
    const TAlign align = Options.Align;
    INI->WriteEntry("Align", align == TAlign::Auto ? "auto" : align == TAlign::Fixed ? "offset" : "none");
    INI->WriteEntryInt("AlignX", Options.Offset.X);
    INI->WriteEntryInt("AlignY", Options.Offset.Y);
}
