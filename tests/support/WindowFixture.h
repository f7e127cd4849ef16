#pragma once

// A main window as start-up makes it: cursors registered, the application title set, a settings
// store in INI (empty, or loaded from the given text), then the window created and shown.
//
//   TWindowFixture window;                 // or TWindowFixture window("[Form_Main]\r\n...")
//   window.Form->LV_Tiles->currentRow()
//   window.Find<QPushButton>("Btn_LoadPicture")

#include "UForm_Main.h"
#include "UForm_Preview.h"
#include "UINI.h"
#include "UShared.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include <memory>
#include <string>

class TWindowFixture {
  public:
    explicit TWindowFixture(const std::string& settingsText = {}) {
        RegisterCursors();
        Settings_.LoadFromBytes(
            {reinterpret_cast<const std::uint8_t*>(settingsText.data()), settingsText.size()});
        INI = &Settings_;
        Form = std::make_unique<TForm_Main>();
    }
    ~TWindowFixture() {
        Form.reset();
        INI = nullptr;
    }
    TWindowFixture(const TWindowFixture&) = delete;
    TWindowFixture& operator=(const TWindowFixture&) = delete;

    // Shows the window and waits until it has the keyboard focus.
    bool ShowActive() {
        Form->show();
        QApplication::setActiveWindow(Form.get());
        return QTest::qWaitForWindowActive(Form.get());
    }

    // Opens the preview with Ctrl+M and waits until it has the focus; nullptr when it did not come.
    TForm_Preview* OpenActivePreview() {
        QTest::keyClick(Form.get(), Qt::Key_M, Qt::ControlModifier);
        TForm_Preview* preview = Form->Preview();
        if (!preview) return nullptr;
        QApplication::setActiveWindow(preview);
        return QTest::qWaitForWindowActive(preview) ? preview : nullptr;
    }

    template <class T> T* Find(const char* name) const {
        return Form->findChild<T*>(QString::fromLatin1(name));
    }

    TINI& Settings() { return Settings_; }

    // The map view's scroll position, and moving it there.
    QPoint Scroll() const {
        return {Form->ScrollBox->horizontalScrollBar()->value(),
                Form->ScrollBox->verticalScrollBar()->value()};
    }
    void ScrollTo(QPoint position) {
        Form->ScrollBox->horizontalScrollBar()->setValue(position.x());
        Form->ScrollBox->verticalScrollBar()->setValue(position.y());
    }

    std::unique_ptr<TForm_Main> Form;

  private:
    TINI Settings_;
};
