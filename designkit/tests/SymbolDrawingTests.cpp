/*
 * Builds the kit's previews and a few single controls, gathers the names of the system symbols
 * inside them and checks that each name has a drawing. Names are gathered twice, before and after
 * a password field is revealed, because the eye toggle changes its symbol. A fixed list then
 * proves that the gathering found what it should, and each gathered name is drawn alone and must
 * leave some pixels.
 */
#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/CounterTextField.h"
#include "designkit/Controls/QuarnDropdown.h"
#include "designkit/Controls/QuarnSectionHeader.h"
#include "designkit/Controls/QuarnTextfield.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Previews/QuarnBrowseFieldPreview.h"
#include "designkit/Previews/QuarnButtonPreview.h"
#include "designkit/Previews/QuarnDatePickerPreview.h"
#include "designkit/Previews/QuarnDropdownPreview.h"
#include "designkit/Previews/QuarnSearchBarPreview.h"
#include "designkit/Previews/QuarnTextFieldPreview.h"
#include "designkit/Theme/ViewHelpers.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/KitTestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace quarn::kit {
namespace {

// The names of every system symbol drawn anywhere inside `view`.
std::set<QString> symbolNamesIn(const QWidget& view)
{
    std::set<QString> names;
    // findChildren searches all descendants, hidden ones too, but not view itself. Assets without
    // a symbol name are passed over, and the set drops repeats.
    for (const QuarnAsset* asset : view.findChildren<QuarnAsset*>())
        if (const QString name = symbolName(*asset); !name.isEmpty())
            names.insert(name);
    return names;
}

// The system has its own symbols; here an unknown name draws nothing, so
// every name a control uses needs a drawing of ours.
TEST(SymbolDrawings, EverySymbolTheControlsUseIsDrawn)
{
    std::vector<std::unique_ptr<QWidget>> views;
    views.push_back(std::make_unique<QuarnButtonPreview>());
    views.push_back(std::make_unique<QuarnBrowseFieldPreview>());
    views.push_back(std::make_unique<QuarnDatePickerPreview>());
    views.push_back(std::make_unique<QuarnSearchBarPreview>());
    auto dropdowns = std::make_unique<QuarnDropdownPreview>();
    // The option action's symbol stands in the rows of the open list.
    dropdowns->dropdowns()[4]->showPopover.set(true);
    views.push_back(std::move(dropdowns));
    auto textFields = std::make_unique<QuarnTextFieldPreview>();
    // Taken before the move, which leaves textFields null. The preview itself stays where it is on
    // the heap, so the reference holds.
    QuarnTextFieldPreview& fields = *textFields;
    views.push_back(std::move(textFields));
    Binding<std::optional<QString>> search{QString()};
    const OperatingSystemVersion saved = runningSystemVersion();
    // One header is built under each version, so symbols that depend on the version are gathered
    // from both.
    for (OperatingSystemVersion version : {OperatingSystemVersion{14, 0, 0}, OperatingSystemVersion{15, 0, 0}}) {
        setRunningSystemVersion(version);
        views.push_back(std::make_unique<QuarnSectionHeader>(QStringLiteral("Mail"), ImageResource::infoCircleFill(),
                                                             true, [] {}, [] {}, [] {}, [] {}, [] {}, search));
    }
    // The version is shared state, so it is put back before the checks and later tests see the
    // earlier value.
    setRunningSystemVersion(saved);
    Binding<std::int64_t> count(0);
    views.push_back(std::make_unique<CounterTextField>(count, 1, 0));

    std::set<QString> used;
    for (const auto& view : views)
        used.merge(symbolNamesIn(*view));
    // The eye toggle's other face shows once the password is revealed.
    fields.secureField.modify([](QuarnTextfieldModel& field) { field.showPassword = true; });
    // merge adds to the names of the first pass, so both faces of the toggle, eye and eye.slash,
    // end up in used.
    for (const auto& view : views)
        used.merge(symbolNamesIn(*view));

    // Without this list, a control that no longer showed its symbol would just make used smaller,
    // and the loop below would still pass.
    for (const char* expected : {"arrow.up.circle.fill", "checkmark.circle", "gearshape.fill", "calendar",
                                 "xmark.circle.fill", "exclamationmark.circle.fill", "eye", "eye.slash",
                                 "arrow.trianglehead.2.clockwise", "arrow.down.left.and.arrow.up.right.square",
                                 "arrow.down.backward.and.arrow.up.forward.rectangle", "chevron.up", "chevron.down",
                                 "minus.circle"})
        EXPECT_TRUE(used.contains(QString::fromLatin1(expected))) << expected;

    // Covers all gathered names, including those missing from the list above.
    for (const QString& name : used) {
        QuarnAsset drawing(systemSymbol(name), true, std::nullopt, 24, Color(QColor(Qt::black)));
        EXPECT_FALSE(test::isFullyTransparent(drawing.grab().toImage())) << name.toStdString();
    }
}

// Backs the check above: an unknown name gives a fully transparent image, so transparency does
// tell a missing drawing from a present one.
TEST(SymbolDrawings, UnknownNameDrawsNothing)
{
    QuarnAsset drawing(systemSymbol(QStringLiteral("no.such.symbol")), true, std::nullopt, 24,
                       Color(QColor(Qt::black)));
    EXPECT_TRUE(test::isFullyTransparent(drawing.grab().toImage()));
}

} // namespace
} // namespace quarn::kit
