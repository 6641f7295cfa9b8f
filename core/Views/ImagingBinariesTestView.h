#pragma once

#include "core/Utils/Bundle.h"

#include <QFutureWatcher>
#include <QString>
#include <QWidget>

#include <string>

class QLabel;
class QScrollArea;

namespace quarn {

// The report of the companion-tool self-test: the first pass checks the six
// tools and stops at the first failure; when it passes, a second pass keeps
// each tool's exit code and output under its label ("ssl" for openssl).
std::string imagingBinariesReport(const Bundle& bundle = Bundle::module(), double timeoutSeconds = 10);

// A diagnosis view: each time it is shown it runs the companion-tool
// self-test off the main thread and then shows the report verbatim, in a
// monospaced text inside a vertical scroll view. Until a run ends it keeps
// showing the previous report (at first "Running binary self-test...").
class ImagingBinariesTestView : public QWidget {
    Q_OBJECT

public:
    explicit ImagingBinariesTestView(Bundle bundle = Bundle::module(), QWidget* parent = nullptr);

    QString outputText() const { return outputText_; }

signals:
    // The text has been replaced by a new report.
    void outputTextChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runSelfTests();
    void setOutputText(const QString& text);

    Bundle bundle_;
    QString outputText_ = QStringLiteral("Running binary self-test...\n");
    QScrollArea* scrollArea_ = nullptr;
    QLabel* text_ = nullptr;
    QFutureWatcher<std::string> run_;
};

} // namespace quarn
