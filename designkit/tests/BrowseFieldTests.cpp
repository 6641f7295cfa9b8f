/*
 * Checks the field that lets the user pick a file or folder, from its model up to the dialog. The
 * first tests take the model and the warning rule without a window. The window tests hold the
 * model in a binding, change it or click the browse button, and read model and widgets right
 * afterwards; a fake chooser records the requests and gives the answer set beforehand. The last
 * tests build the dialog from a request without showing it, and check the name filters.
 */
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/QuarnBrowseField.h"
#include "designkit/tests/ControlTestSupport.h"
#include "testing/TemporaryDirectory.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

// Handed to the code under test as the folder where drives are mounted, so the results do not
// depend on the machine's own /Volumes.
const std::filesystem::path volumes = "/sim/Mac/Volumes";

TEST(QuarnBrowseFieldModel, StartsWithItsTextsAndTheWarningAllowed)
{
    const QuarnBrowseFieldModel model;
    EXPECT_EQ(model.error, QStringLiteral("This field is required."));
    EXPECT_FALSE(model.shouldShowError);
    EXPECT_EQ(model.warning, QStringLiteral("Select an External-Drive to avoid leaving artifacts."));
    // This is only a permission: the path decides whether the warning shows, as the cases for
    // showsExternalDriveWarning prove.
    EXPECT_TRUE(model.shouldShowWarning);
}

TEST(QuarnBrowseFieldModel, ValidationTreatsBlankPathsAsEmpty)
{
    const std::pair<QString, bool> cases[]{
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("\t\n"), false},
        {QStringLiteral(" /Users/examiner "), true},
    };
    for (const auto& [path, valid] : cases) {
        QuarnBrowseFieldModel model;
        model.selectedPath = path;
        // Starts with the error showing, so a valid path has to clear the flag and not merely
        // leave it alone.
        model.shouldShowError = true;
        EXPECT_EQ(model.validateInput(), valid) << path.toStdString();
        EXPECT_EQ(model.shouldShowError, !valid);
        // Blanks matter to the check only; the stored path is not trimmed, and " /Users/examiner "
        // keeps both its spaces.
        EXPECT_EQ(model.selectedPath, path);
        EXPECT_EQ(model.error, QStringLiteral("This field is required."));
    }

    QuarnBrowseFieldModel model;
    // The text is replaced even though the first argument keeps the error hidden.
    model.setErrorIfNeeded(false, QStringLiteral("Pick a folder"));
    EXPECT_FALSE(model.shouldShowError);
    EXPECT_EQ(model.error, QStringLiteral("Pick a folder"));
}

TEST(QuarnBrowseField, WarningForPathsOutsideTheVolumesFolder)
{
    struct Case {
        QString path;
        bool allowed;
        bool warns;
    };
    // The match respects case and needs the slash after the folder's name. A path of blanks warns
    // while an empty one does not, although validation treats both as empty. The last case would
    // warn by its path but has the permission switched off.
    const Case cases[]{
        {QStringLiteral("/sim/Mac/Volumes/QUARN Tessel Data/exports"), true, false},
        {QStringLiteral("/sim/Mac/Volumes/"), true, false},
        {QStringLiteral("/sim/Mac/Volumes"), true, true}, // the folder itself is no drive
        {QStringLiteral("/sim/Mac/volumes/Drive"), true, true},
        {QStringLiteral("/Volumes/Drive"), true, true}, // not where this Mac mounts its drives
        {QStringLiteral("/Users/examiner/Desktop"), true, true},
        {QStringLiteral("   "), true, true},
        {QString(), true, false},
        {QStringLiteral("/Users/examiner"), false, false},
    };
    for (const Case& check : cases) {
        QuarnBrowseFieldModel model;
        model.selectedPath = check.path;
        model.shouldShowWarning = check.allowed;
        EXPECT_EQ(showsExternalDriveWarning(model, volumes), check.warns) << check.path.toStdString();
    }
}

// A browse field over its model whose chooser gives prepared answers.
struct BrowseFieldWindow : test::BoundControlWindow<QuarnBrowseField, QuarnBrowseFieldModel> {
    // The base is initialised before the members, so the control is built while `fake` still holds
    // the chooser, and only then is it moved into the member.
    explicit BrowseFieldWindow(QuarnBrowseFieldModel initial,
                               std::shared_ptr<test::FakeFileChooser> fake = std::make_shared<test::FakeFileChooser>())
        : BoundControlWindow(std::move(initial), {480, 200}, fake, volumes)
        , chooser(std::move(fake))
        , field(control)
    {
    }

    // The same chooser the field asks, so a test can set its answer before a click and read the
    // request after it.
    std::shared_ptr<test::FakeFileChooser> chooser;
    QuarnBrowseField* field;
};

QuarnBrowseFieldModel exportModel()
{
    QuarnBrowseFieldModel model;
    model.title = QStringLiteral("Export Directory");
    model.placeholder = QStringLiteral("Choose export directory");
    model.buttonTitle = QStringLiteral("Browse");
    // This flag and the next reach the chooser as canChooseDirectories and canChooseFiles, which
    // the test of a confirmed choice reads back.
    model.allowsDirectorySelection = true;
    model.allowFileSelection = true;
    return model;
}

TEST(QuarnBrowseField, MessageLineShowsTheErrorBeforeTheWarning)
{
    BrowseFieldWindow browse(exportModel());
    // shownMessage gives a widget even when there is nothing to say; the missing label inside it
    // is what tells that state from the others.
    EXPECT_EQ(browse.field->shownMessage()->findChild<QLabel*>(), nullptr) << "nothing chosen, nothing said";
    EXPECT_EQ(browse.field->pathLabel()->text(), QStringLiteral("Choose export directory"));
    EXPECT_EQ(browse.field->pathLabel()->palette().color(QPalette::WindowText), Color::appPlaceholder().resolved());

    // The field follows the binding at once: the checks read the widgets without running an event
    // loop.
    browse.model.modify([](QuarnBrowseFieldModel& model) { model.selectedPath = QStringLiteral("/Users/examiner"); });
    // The warning's label sits inside the widget that is shown, while the error's label is itself
    // that widget, hence the parentWidget() here only.
    EXPECT_EQ(browse.field->shownMessage(), browse.field->warningLine()->parentWidget());
    EXPECT_EQ(browse.field->warningLine()->text(), QStringLiteral("Select an External-Drive to avoid leaving artifacts."));
    EXPECT_EQ(browse.field->pathLabel()->palette().color(QPalette::WindowText), Color::textPrimary().resolved());

    // The path still lies outside the volumes folder, so the warning applies as well and the error
    // has to win over it.
    browse.model.modify([](QuarnBrowseFieldModel& model) { model.setErrorIfNeeded(true, QStringLiteral("Not here")); });
    EXPECT_EQ(browse.field->shownMessage(), browse.field->errorLine());
    EXPECT_EQ(browse.field->errorLine()->text(), QStringLiteral("Not here"));
    EXPECT_EQ(browse.field->box()->outlineColor(), Color::appRed());

    // Clearing the error alone would bring the warning back, so the path moves under the volumes
    // folder in the same change.
    browse.model.modify([](QuarnBrowseFieldModel& model) {
        model.shouldShowError = false;
        model.selectedPath = QStringLiteral("/sim/Mac/Volumes/LIVE");
    });
    EXPECT_EQ(browse.field->shownMessage()->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(browse.field->box()->outlineColor(), Color::strokeColor());
}

TEST(QuarnBrowseField, ConfirmedChoiceClearsTheErrorAndStoresThePath)
{
    QuarnBrowseFieldModel initial = exportModel();
    initial.directoryURL = std::filesystem::path("/sim/Mac/Users/examiner");
    initial.allowedContentTypes = std::vector{SupportedFileExtensions::json};
    BrowseFieldWindow browse(initial);
    // The model has no path yet, so validation raises the error that the confirmed choice must
    // clear.
    browse.model.modify([](QuarnBrowseFieldModel& model) { model.validateInput(); });
    ASSERT_TRUE(browse.model.value().shouldShowError);

    // Has to come before the click, because the chooser answers within it and the checks follow
    // directly.
    browse.chooser->willAnswer(QStringLiteral("/sim/Mac/Volumes/LIVE/case.json"));
    test::clickCentre(browse.field->browseButton());
    // Fatal, since front() on an empty list would be undefined behaviour.
    ASSERT_EQ(browse.chooser->requests().size(), 1u);
    const FileChooserRequest& request = browse.chooser->requests().front();
    EXPECT_TRUE(request.canChooseFiles);
    EXPECT_TRUE(request.canChooseDirectories);
    EXPECT_FALSE(request.allowsMultipleSelection);
    EXPECT_EQ(request.directoryURL, std::optional(std::filesystem::path("/sim/Mac/Users/examiner")));
    EXPECT_EQ(request.allowedContentTypes, std::vector{SupportedFileExtensions::json});
    EXPECT_FALSE(browse.model.value().shouldShowError);
    EXPECT_EQ(browse.model.value().selectedPath, QStringLiteral("/sim/Mac/Volumes/LIVE/case.json"));
    EXPECT_EQ(browse.field->pathLabel()->text(), QStringLiteral("/sim/Mac/Volumes/LIVE/case.json"));

    // Confirmed without a path: the placeholder comes back, and the error stays away.
    browse.model.modify([](QuarnBrowseFieldModel& model) { model.shouldShowError = true; });
    browse.chooser->willAnswer(QString());
    test::clickCentre(browse.field->browseButton());
    EXPECT_FALSE(browse.model.value().shouldShowError);
    EXPECT_EQ(browse.model.value().selectedPath, QString());
    EXPECT_EQ(browse.field->pathLabel()->text(), QStringLiteral("Choose export directory"));
}

TEST(QuarnBrowseField, CancelledChoiceChangesNothing)
{
    QuarnBrowseFieldModel initial = exportModel();
    initial.selectedPath = QStringLiteral("/sim/Mac/Volumes/LIVE");
    // A confirmed choice would clear this error, so it shows whether a cancelled one leaves the
    // model alone.
    initial.shouldShowError = true;
    initial.allowedContentTypes = std::vector<SupportedFileExtensions>{};
    BrowseFieldWindow browse(initial);
    const QuarnBrowseFieldModel before = browse.model.value();
    // No value means cancelled, unlike the empty string above, which is a confirmed choice and
    // empties the path.
    browse.chooser->willAnswer(std::nullopt);
    test::clickCentre(browse.field->browseButton());
    ASSERT_EQ(browse.chooser->requests().size(), 1u);
    EXPECT_TRUE(browse.chooser->requests().front().allowedContentTypes.empty()) << "an empty list allows all";
    EXPECT_EQ(browse.model.value(), before);
}

TEST(QuarnBrowseField, CaptionPlacementByAlignmentAndAbsence)
{
    QuarnBrowseFieldModel model = exportModel();
    BrowseFieldWindow vertical(model);
    EXPECT_TRUE(vertical.field->caption()->requiredMark()->isVisible()) << "the mark shows with every title";
    EXPECT_LT(vertical.field->caption()->geometry().bottom(), vertical.field->box()->y());

    model.titleAlignment = BrowseFieldTitleAlignment::horizontal;
    BrowseFieldWindow horizontal(model);
    // x() counts from the box's own parent, so mapTo brings the position into the field's
    // coordinates, where the caption's geometry lies.
    EXPECT_LT(horizontal.field->caption()->geometry().right(), horizontal.field->box()->mapTo(horizontal.field, QPoint()).x());

    // The alignment stays horizontal, so a hidden caption must also give up its space for the box
    // to start at 0.
    model.title.reset();
    BrowseFieldWindow untitled(model);
    EXPECT_FALSE(untitled.field->caption()->isVisible());
    EXPECT_EQ(untitled.field->box()->mapTo(untitled.field, QPoint()).x(), 0) << "starts at the leading edge";
}

TEST(FileChooserDialog, ModeFollowsWhatMayBeChosen)
{
    struct Case {
        FileChooserRequest request;
        QFileDialog::FileMode mode;
        bool directoriesOnly;
    };
    // Files take precedence: when both may be chosen the mode is one for files and files stay
    // visible. Only a request without files gets the folder mode and the option to show folders
    // alone.
    const Case cases[]{
        {{.canChooseFiles = true, .canChooseDirectories = false}, QFileDialog::ExistingFile, false},
        {{.canChooseFiles = true, .allowsMultipleSelection = true}, QFileDialog::ExistingFiles, false},
        {{.canChooseFiles = false, .canChooseDirectories = true}, QFileDialog::Directory, true},
        {{.canChooseFiles = true, .canChooseDirectories = true}, QFileDialog::ExistingFile, false},
    };
    for (const Case& check : cases) {
        const FileChooserDialog dialog(check.request);
        EXPECT_EQ(dialog.fileMode(), check.mode);
        EXPECT_EQ(dialog.testOption(QFileDialog::ShowDirsOnly), check.directoriesOnly);
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    }

    quarn::testing::TemporaryDirectory start;
    const FileChooserDialog dialog({.directoryURL = start.path(), .allowedContentTypes = {SupportedFileExtensions::json}});
    EXPECT_EQ(std::filesystem::path(dialog.directory().absolutePath().toStdString()), start.path());
    EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("Allowed files (*.json)")});
}

TEST(FileChooserDialog, ConfirmingAFolderChoosesItOnlyWhereFoldersAreAllowed)
{
    quarn::testing::TemporaryDirectory start;
    // The folder has to exist on disk, since the dialog must tell that the confirmed name is a
    // folder.
    std::filesystem::create_directory(start / "case");
    for (const bool foldersToo : {true, false}) {
        // Files are allowed both times, so the folder flag alone decides the outcome.
        FileChooserDialog dialog({.canChooseFiles = true, .canChooseDirectories = foldersToo, .directoryURL = start.path()});
        dialog.selectFile(QStringLiteral("case"));
        dialog.accept();
        // A refused confirmation leaves the dialog's result at Rejected, its value from the start.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, foldersToo);
        if (foldersToo) {
            // value(0) gives an empty string for an empty list, so a missing selection fails the
            // comparison instead of reading out of range.
            EXPECT_EQ(dialog.selectedFiles().value(0).toStdString(), (start / "case").string());
        }
    }
}

TEST(FileChooser, NameFiltersFromTheAllowedKinds)
{
    // No kinds give no filter at all, rather than one that matches nothing.
    EXPECT_TRUE(fileNameFilters({}).isEmpty());
    EXPECT_EQ(fileNameFilters({SupportedFileExtensions::json}), QStringList{QStringLiteral("Allowed files (*.json)")});
    // One kind can stand for several extensions, here *.jpeg and *.jpg, and all kinds share a
    // single filter in the order they were given.
    EXPECT_EQ(fileNameFilters({SupportedFileExtensions::jpeg, SupportedFileExtensions::png}),
              QStringList{QStringLiteral("Allowed files (*.jpeg *.jpg *.png)")});
}

} // namespace
} // namespace quarn::kit
