#pragma once

// Runs the window's commands headless: file dialogs are answered from a script and every box
// (the commands' own message boxes and the application's error box) is recorded instead of shown.
//
//   TDialogScript dialogs;
//   dialogs.Choose(folder + "/map.bmp");     // the next dialog confirms this file, filter 1
//   dialogs.Cancel();                        // the one after is cancelled
//   TBoxRecorder boxes;
//   QTest::mouseClick(button, Qt::LeftButton);
//   dialogs.Seen[0].InitialDir               // the dialog as it opened
//   boxes.Boxes[0].Caption                   // "Error", or the application title
//   boxes.Answers = {ModalResult::No};       // the next box is answered No

#include "Application.h"
#include "UShared.h"

#include <QString>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class TDialogScript {
  public:
    TDialogScript() {
        Previous_ = SetFileDialogRunner([this](const TFileDialogState& opening) {
            Seen.push_back(opening);
            if (Answers_.empty()) return std::optional<TFileDialogAnswer>(); // unscripted: cancel
            std::optional<TFileDialogAnswer> answer = Answers_.front();
            Answers_.pop_front();
            return answer;
        });
    }
    ~TDialogScript() { SetFileDialogRunner(std::move(Previous_)); }
    TDialogScript(const TDialogScript&) = delete;
    TDialogScript& operator=(const TDialogScript&) = delete;

    void Choose(const std::string& path, std::int32_t filterIndex = 1) {
        Answers_.push_back(TFileDialogAnswer{path, filterIndex});
    }
    void Cancel() { Answers_.push_back(std::nullopt); }

    // Each dialog as it opened, in order.
    std::vector<TFileDialogState> Seen;

  private:
    std::deque<std::optional<TFileDialogAnswer>> Answers_;
    TFileDialogRunner Previous_;
};

struct TRecordedBox {
    bool FromApplication = false; // the error box of the message loop, not ShowMessageDlg
    TMsgDlgType Kind = TMsgDlgType::Error;
    QString Caption;
    QString Text;
    std::uint16_t Buttons = 0;
    QString YesText;
    QString NoText;
};

class TBoxRecorder {
  public:
    TBoxRecorder() {
        PreviousMessage_ = SetMessageBoxRunner([this](const TMessageBox& box) {
            Boxes.push_back({false, box.Kind, box.Caption, box.Text, box.Buttons, box.YesText, box.NoText});
            if (Answers.empty()) return ModalResult::OK;
            const std::uint16_t answer = Answers.front();
            Answers.pop_front();
            return answer;
        });
        PreviousError_ = SetErrorBoxRunner([this](const QString& caption, const QString& text) {
            Boxes.push_back({true, TMsgDlgType::Error, caption, text, MsgDlgButton::OK, {}, {}});
        });
    }
    ~TBoxRecorder() {
        SetMessageBoxRunner(std::move(PreviousMessage_));
        SetErrorBoxRunner(std::move(PreviousError_));
    }
    TBoxRecorder(const TBoxRecorder&) = delete;
    TBoxRecorder& operator=(const TBoxRecorder&) = delete;

    std::vector<TRecordedBox> Boxes;
    // The buttons the next message boxes answer with (a ModalResult each); OK once they run out.
    std::deque<std::uint16_t> Answers;

  private:
    TMessageBoxRunner PreviousMessage_;
    TErrorBoxRunner PreviousError_;
};
