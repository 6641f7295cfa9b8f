#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::updater {

// The eight steps of the update pipeline, in run order; raw values 1 to 8.
enum class UpdateStep { backup = 1, validateDrive, download, verify, write, expand, restore, done };

inline constexpr std::array allUpdateSteps{UpdateStep::backup, UpdateStep::validateDrive, UpdateStep::download,
    UpdateStep::verify, UpdateStep::write, UpdateStep::expand, UpdateStep::restore, UpdateStep::done};

constexpr int rawValue(UpdateStep step) { return static_cast<int>(step); }
std::optional<UpdateStep> updateStepFromRawValue(int rawValue);

// The label shown for each step before and beside the run ("Backing Up…").
std::string_view shortLabel(UpdateStep step);

enum class StepState { pending, running, success, failed, skipped };

// One step's record as the progress screen shows it.
struct StepStatus {
    int id;
    UpdateStep step;
    StepState state = StepState::pending;
    std::optional<std::string> detail;
    double progress = 0;

    friend bool operator==(const StepStatus&, const StepStatus&) = default;
};

// Where the whole process stands; the root view chooses its screen by it.
class UpdatePhase {
public:
    enum class Case { completed, idle, startupChecks, running, cancelled };

    static constexpr UpdatePhase completed(bool success) { return UpdatePhase(Case::completed, success); }
    static constexpr UpdatePhase idle() { return UpdatePhase(Case::idle); }
    static constexpr UpdatePhase startupChecks() { return UpdatePhase(Case::startupChecks); }
    static constexpr UpdatePhase running() { return UpdatePhase(Case::running); }
    static constexpr UpdatePhase cancelled() { return UpdatePhase(Case::cancelled); }

    constexpr Case phaseCase() const { return case_; }
    // Whether a completed run succeeded; false for every other phase.
    constexpr bool success() const { return success_; }

    friend constexpr bool operator==(const UpdatePhase& lhs, const UpdatePhase& rhs)
    {
        return lhs.case_ == rhs.case_ && lhs.success_ == rhs.success_;
    }

private:
    constexpr explicit UpdatePhase(Case phaseCase, bool success = false) : case_(phaseCase), success_(success) {}

    Case case_;
    bool success_;
};

} // namespace quarn::updater
