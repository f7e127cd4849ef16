#pragma once

class QWidget;

// Closes window the way its close box does when the process receives SIGTERM, so that a session
// that ends or a `kill` keeps the remembered dialogs and writes the settings file. The default
// reaction to SIGTERM returns when window is destroyed.
void CloseOnTerminationSignal(QWidget* window);
