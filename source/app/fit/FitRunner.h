#pragma once

#include "FileDialogState.h"
#include "FitPicture.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QProgressDialog;
class QWidget;

// Fitting a picture off the window's thread, with the options the user last chose. A fit that runs
// longer than about half a second shows its progress and can be cancelled; its result is handed
// over only once it is complete.
//
// The picture's dialog and the options are kept in the settings section "Form_Main_Fit", read when
// first needed and written only when this run used them, so that a run without fitting leaves the
// settings file as it was; the alignment's entries only once an alignment was chosen.
class TFitRunner : public QObject {
    Q_OBJECT

  public:
    // owner: the window the progress and the options belong to.
    explicit TFitRunner(QWidget* owner);
    ~TFitRunner() override;

    TFileDialogState Dialog;
    TFitOptions Options;

    // Reads the section once, before the options or the dialog are first needed.
    void RestoreSettings();
    void StoreSettings();
    // This run chose a picture or options: the section is written at close.
    void MarkUsed() { Used = true; }
    // The options dialog; true when the user took the options shown.
    bool EditOptions();

    // How a fit ended, on the window's thread. Cancelled fits end without a word.
    struct TOutcome {
        std::string Path;
        TFitOptions Options;
        bool Reload = false;
        std::shared_ptr<const TFitResult> Result; // null after a failure
        QString Failure;
    };
    using TDone = std::function<void(const TOutcome&)>;

    bool IsRunning() const { return Worker.joinable(); }
    // Opens the file here, so that a missing one is thrown like any load's, and fits it off the
    // window's thread; nothing happens while a fit runs.
    void Start(const std::string& path, const TFitOptions& options, bool reload, TDone done);

  private:
    QWidget* Owner;
    bool Restored = false;  // the settings section was read
    bool AlignKept = false; // the alignment was read from the settings or chosen: it is written
    bool Used = false;
    std::thread Worker;
    std::atomic<bool> Cancel{false};
    QProgressDialog* Progress = nullptr; // while a fit runs
};
