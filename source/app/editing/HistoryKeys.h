#pragma once

class QWidget;
class TDocument;

// Ctrl+Z, and Ctrl+Shift+Z or Ctrl+Y, undo and redo the document's history in an editor's own
// window as they do in the main window.
void AddHistoryKeys(QWidget& window, TDocument& document);
