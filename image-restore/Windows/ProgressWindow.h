#pragma once

#include <QMainWindow>

class QLabel;
class QProgressBar;

namespace halvex {

// The helper's one progress window: a line of text above a bar from 0 to 100.
class ProgressWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    QLabel* taskDescription() const { return taskDescription_; }
    QProgressBar* progressIndicator() const { return progressIndicator_; }

    void setInitialIndeterminateWithString(const QString& text);
    void setInitialDeterminateWithString(const QString& text);
    void showPercentage(qint64 percentage);

signals:
    void showCustomAboutWindow();
    // The user asked to quit through the Quit command.
    void quitRequested();
    // The user clicked the window's close button. The window never closes on
    // its own: the application decides whether that is a quit.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setInitialState(const QString& text, bool determinate);

    QLabel* taskDescription_;
    QProgressBar* progressIndicator_;
};

} // namespace halvex
