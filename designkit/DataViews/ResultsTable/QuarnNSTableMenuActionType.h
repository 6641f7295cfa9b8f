#pragma once

// The results table's row actions, with the menu item and key of each.

#include <QKeySequence>
#include <QString>

#include <optional>
#include <vector>

namespace quarn::kit {

enum class QuarnNSTableMenuActionType {
    click = 0,
    doubleClick = 1,
    bookmark = 2,
    bookmarkAll = 3,
    removeAllBookmarks = 4,
    addNote = 5,
    addNoteToBookmarks = 6,
    removeNote = 7,
    divider = 8,
    quicklook = 9,
};

namespace QuarnNSTableMenuAction {

// None for a value outside 0 to 9.
std::optional<QuarnNSTableMenuActionType> fromRawValue(int rawValue);
int rawValue(QuarnNSTableMenuActionType action);

// quicklook, divider, bookmark, bookmarkAll, removeAllBookmarks, divider,
// addNote, addNoteToBookmarks, removeNote.
const std::vector<QuarnNSTableMenuActionType>& allMenuOptions();
// The first five of allMenuOptions.
const std::vector<QuarnNSTableMenuActionType>& bookmarkMenuOptions();

// The menu title; `bookmark` and `addNote` read after the row's state.
QString title(QuarnNSTableMenuActionType action, bool isBookmarked = false, bool hasNote = false);
// The key that fires the action ("" for none); Ctrl stands for Command, Alt for Option.
QString keyText(QuarnNSTableMenuActionType action);
Qt::KeyboardModifier modifier(QuarnNSTableMenuActionType action);
// The shortcut shown in the menu; empty for actions without a key.
QKeySequence shortcut(QuarnNSTableMenuActionType action);
// The kit's drawing of the action's symbol ("" for the divider).
QString symbolName(QuarnNSTableMenuActionType action, bool isBookmarked = false);

} // namespace QuarnNSTableMenuAction

} // namespace quarn::kit
