/*
 * Maps each row action to its menu title, key, modifier and symbol name, and lists the actions in
 * menu order. The functions keep no changing state; the two lists are built on first use and
 * shared by reference. The table view builds its context menu from these answers and matches key
 * presses against the same keyText and modifier, so a change here alters both the menu and the
 * keyboard.
 */
#include "designkit/DataViews/ResultsTable/QuarnNSTableMenuActionType.h"

namespace quarn::kit::QuarnNSTableMenuAction {

using Action = QuarnNSTableMenuActionType;

std::optional<Action> fromRawValue(int rawValue)
{
    // The bound is the highest enumerator, quicklook at 9, so 9 converts and 10 gives nothing.
    // Adding an action with a higher value means raising it, or its menu item would do nothing.
    if (rawValue < 0 || rawValue > 9)
        return std::nullopt;
    return static_cast<Action>(rawValue);
}

int rawValue(Action action)
{
    return static_cast<int>(action);
}

const std::vector<Action>& allMenuOptions()
{
    // The order is the order of the menu, and the divider may appear more than once.
    static const std::vector<Action> options{Action::quicklook, Action::divider, Action::bookmark,
                                             Action::bookmarkAll, Action::removeAllBookmarks, Action::divider,
                                             Action::addNote, Action::addNoteToBookmarks, Action::removeNote};
    return options;
}

const std::vector<Action>& bookmarkMenuOptions()
{
    // Cut by position, ending at removeAllBookmarks. An entry inserted among the first five above
    // would push that one out of this list.
    static const std::vector<Action> options(allMenuOptions().begin(), allMenuOptions().begin() + 5);
    return options;
}

QString title(Action action, bool isBookmarked, bool hasNote)
{
    switch (action) {
    case Action::click: return QStringLiteral("Click");
    case Action::doubleClick: return QStringLiteral("Double Click");
    // The title names what choosing the item will do, so a bookmarked row offers the removal.
    case Action::bookmark: return isBookmarked ? QStringLiteral("Remove Bookmark") : QStringLiteral("Bookmark");
    case Action::bookmarkAll: return QStringLiteral("Bookmark All");
    case Action::removeAllBookmarks: return QStringLiteral("Remove All Bookmarks");
    case Action::addNote: return hasNote ? QStringLiteral("Edit Note") : QStringLiteral("Add Note");
    case Action::addNoteToBookmarks: return QStringLiteral("Add Note to Bookmarks");
    case Action::removeNote: return QStringLiteral("Remove Note");
    case Action::divider: return {};
    case Action::quicklook: return QStringLiteral("QuickLook");
    }
    return {};
}

// Letters are in lower case because the table view compares them with the lower-case text it
// derives from a key press; an upper-case letter here would not match there.
QString keyText(Action action)
{
    switch (action) {
    case Action::bookmark: return QStringLiteral(" ");
    case Action::bookmarkAll: return QStringLiteral("b");
    case Action::removeAllBookmarks: return QStringLiteral("r");
    case Action::addNote: return QStringLiteral("n");
    case Action::addNoteToBookmarks: return QStringLiteral("m");
    case Action::removeNote: return QStringLiteral("d");
    case Action::quicklook: return QStringLiteral("p");
    case Action::click:
    case Action::doubleClick:
    case Action::divider: return {};
    }
    return {};
}

Qt::KeyboardModifier modifier(Action action)
{
    switch (action) {
    case Action::addNote:
    case Action::addNoteToBookmarks:
    case Action::removeNote: return Qt::AltModifier;
    // The two clicks have no key text, so the modifier given for them does not lead to a shortcut.
    case Action::click:
    case Action::doubleClick:
    case Action::bookmarkAll:
    case Action::removeAllBookmarks:
    case Action::quicklook: return Qt::ControlModifier;
    case Action::bookmark:
    case Action::divider: return Qt::NoModifier;
    }
    return Qt::NoModifier;
}

QKeySequence shortcut(Action action)
{
    const QString key = keyText(action);
    if (key.isEmpty())
        return {};
    // Qt's codes for letter keys are those of the upper-case letters, so "b" becomes Qt::Key_B
    // and, with its modifier, Ctrl+B.
    const int code = key == QStringLiteral(" ") ? int(Qt::Key_Space) : int(key.at(0).toUpper().unicode());
    return QKeySequence(QKeyCombination(modifier(action), Qt::Key(code)));
}

// The table view puts this name into the path of an SVG resource, so a changed name needs a
// drawing of the same name.
QString symbolName(Action action, bool isBookmarked)
{
    switch (action) {
    case Action::click: return QStringLiteral("cursorarrow.rays");
    case Action::doubleClick: return QStringLiteral("cursorarrow.click");
    case Action::bookmark: return isBookmarked ? QStringLiteral("bookmark.slash") : QStringLiteral("bookmark");
    case Action::bookmarkAll: return QStringLiteral("book.pages");
    case Action::removeAllBookmarks: return QStringLiteral("xmark.bin");
    case Action::addNote: return QStringLiteral("square.and.pencil");
    case Action::addNoteToBookmarks: return QStringLiteral("bookmark.square");
    case Action::removeNote: return QStringLiteral("trash");
    case Action::divider: return {};
    case Action::quicklook: return QStringLiteral("eye");
    }
    return {};
}

} // namespace quarn::kit::QuarnNSTableMenuAction
