#pragma once

#include <functional>

class QWidget;

// Calls close (which closes window the way its close box does, without asking anything) when the
// process receives SIGTERM, so that a session that ends or a `kill` keeps the remembered dialogs
// and writes the settings file. The default reaction to SIGTERM returns when window is destroyed.
void CloseOnTerminationSignal(QWidget* window, std::function<void()> close);
