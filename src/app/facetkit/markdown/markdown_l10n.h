#pragma once

// The texts of the format toolbar, the link sheet, the table editor and the
// formatting help page. The kit has none of its own: the screen that shows
// them fills this record from the catalog each time it shows one of them.

#include <QString>

namespace facetkit {

struct MarkdownComposerL10n {
    QString bold;
    QString italic;
    QString underline;
    QString strike;
    QString code;
    QString quote;
    QString heading;
    QString link;
    QString table;
    QString linkInsertTitle;
    QString linkLabelHint;
    QString linkUrlHint;
    QString linkUrlInvalid;
    QString tableEditorTitle;
    QString tableAddColumn;
    QString tableRemoveColumn;
    QString tableHeaderHint;
    QString convertLayout;
    QString helpTitle;
    QString helpIntro;
    QString codeBlock;
    QString bulletedList;
    QString numberedList;
    QString taskList;
    QString taskListTodo;
    QString taskListDone;
    QString horizontalRule;
};

} // namespace facetkit
