/*
 * Checks when a Binding announces a write: a QSignalSpy counts the emissions of changed while set
 * and modify run on a string and on a text field model.
 */
#include "designkit/Controls/Binding.h"
#include "designkit/Controls/QuarnTextfieldModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

TEST(Binding, AnnouncesOnlyRealChanges)
{
    Binding<QString> text(QStringLiteral("a"));
    QSignalSpy changes(&text, &BindingNotifier::changed);

    text.set(QStringLiteral("a"));
    EXPECT_EQ(changes.count(), 0);
    text.set(QStringLiteral("b"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(text.value(), QStringLiteral("b"));

    // The callable's return value comes back through modify, here the size 1 of "b"; it only
    // reads, so the count stays at 1.
    const qsizetype length = text.modify([](QString& value) { return value.size(); });
    EXPECT_EQ(length, 1);
    EXPECT_EQ(changes.count(), 1) << "a change that changed nothing";
    text.modify([](QString& value) { value += QLatin1Char('c'); });
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(text.value(), QStringLiteral("bc"));
}

TEST(Binding, ValueWithoutEqualityAnnouncesEveryWrite)
{
    // A text field model holds a callback, so writes cannot be compared.
    Binding<QuarnTextfieldModel> model;
    QSignalSpy changes(&model, &BindingNotifier::changed);
    // The announcement comes from the write itself, whether or not validateInput altered the
    // model.
    const bool valid = model.modify([](QuarnTextfieldModel& field) { return field.validateInput(); });
    EXPECT_TRUE(valid);
    EXPECT_EQ(changes.count(), 1);
}

} // namespace
} // namespace quarn::kit
