#pragma once
// The help viewer both programs use: a window of its own that shows the HTML
// help file (UTF-8) from its contents at the top. A help file that is missing
// or cannot be read is reported inside the viewer.
#include <QString>

class QWidget;

// Shows helpFile in the help viewer (one viewer window, reused and raised).
void openHelp(QWidget* parent, const QString& helpFile);

// Where the help file is: the preferred path when it exists, else Vexil.hlp
// beside the program, else the installed copy (<prefix>/share/zorvak/Vexil.hlp).
// When none exists, the preferred path (or the one beside the program) is
// returned so the viewer can name it.
QString findHelpFile(const QString& preferred);
