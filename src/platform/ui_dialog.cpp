/*
 * Keeps the check marks and trackbar positions of an open dialog and turns player actions into
 * state changes followed by calls to the dialog's procedure. The state changes first, so the
 * procedure already reads the new values through its DialogHost. Changes raise a revision counter,
 * and once End has set its flag the player actions return at once. RunDialogSteps drives the same
 * model from a list of steps.
 */
#include "platform/ui_dialog.h"

#include <algorithm>

#include "platform/window.h"

namespace mirt::platform {

namespace {

// Linear search in which the first match wins. The pointer leads into the vector, so it holds only
// until the vector grows or is replaced.
template <typename T>
T* FindState(std::vector<std::pair<int, T>>& states, int id) {
    for (auto& [state_id, state] : states) {
        if (state_id == id) return &state;
    }
    return nullptr;
}

template <typename T>
const T* FindState(const std::vector<std::pair<int, T>>& states, int id) {
    for (const auto& [state_id, state] : states) {
        if (state_id == id) return &state;
    }
    return nullptr;
}

}  // namespace

const DialogControl* DialogTemplate::Find(int id) const {
    for (const DialogControl& control : controls) {
        if (control.id == id) return &control;
    }
    return nullptr;
}

bool DialogControlStates::Checked(int id) const {
    const bool* state = FindState(checks, id);
    return state != nullptr && *state;
}

TrackbarState DialogControlStates::Trackbar(int id) const {
    const TrackbarState* state = FindState(trackbars, id);
    return state != nullptr ? *state : TrackbarState{};
}

// Works from its own copy of the template. Entries are added only here, so a setter given an id
// without an entry changes nothing.
DialogModel::DialogModel(const DialogTemplate& dialog) : template_(dialog) {
    for (const DialogControl& control : template_.controls) {
        if (control.kind == DialogControlKind::kRadio || control.kind == DialogControlKind::kCheck)
            checks_.emplace_back(control.id, false);
        else if (control.kind == DialogControlKind::kTrackbar)
            trackbars_.emplace_back(control.id, TrackbarState{});
    }
}

bool DialogModel::Checked(int id) const {
    const bool* state = FindState(checks_, id);
    return state != nullptr && *state;
}

// Changes this one control only. Click is what unchecks the rest of a radio group, so a procedure
// that checks a radio button here has to uncheck the others itself.
void DialogModel::SetChecked(int id, bool checked) {
    if (bool* state = FindState(checks_, id); state != nullptr && *state != checked) {
        *state = checked;
        ++revision_;
    }
}

TrackbarState DialogModel::Trackbar(int id) const {
    const TrackbarState* state = FindState(trackbars_, id);
    return state != nullptr ? *state : TrackbarState{};
}

void DialogModel::SetTrackbarRange(int id, int minimum, int maximum, int page, int tick_frequency) {
    TrackbarState* state = FindState(trackbars_, id);
    if (state == nullptr) return;
    state->minimum = minimum;
    // std::clamp below needs ordered bounds, so a maximum under the minimum is raised to it: 10
    // and 5 become 10 to 10. A position of 80 under a new range of 0 to 31 becomes 31.
    state->maximum = std::max(minimum, maximum);
    state->page = std::max(1, page);
    state->tick_frequency = std::max(0, tick_frequency);
    state->position = std::clamp(state->position, state->minimum, state->maximum);
    ++revision_;
}

void DialogModel::SetTrackbarPosition(int id, int position) {
    TrackbarState* state = FindState(trackbars_, id);
    if (state == nullptr) return;
    const int clamped = std::clamp(position, state->minimum, state->maximum);
    if (clamped != state->position) {
        state->position = clamped;
        ++revision_;
    }
}

void DialogModel::End(int code) {
    // The first code wins: End(1) followed by End(2) leaves 1.
    if (ended_) return;
    ended_ = true;
    end_code_ = code;
    ++revision_;
}

void DialogModel::Click(DialogProcedure& procedure, int id) {
    const DialogControl* control = template_.Find(id);
    if (control == nullptr || ended_) return;
    switch (control->kind) {
        case DialogControlKind::kRadio: {
            // The group: from the nearest group start at or before the control up to the
            // next group start.
            const auto& controls = template_.controls;
            // Find returns a pointer into this same vector, so the subtraction gives the index.
            size_t index = static_cast<size_t>(control - controls.data());
            size_t first = index;
            // With radio buttons at 0 to 3 and group starts at 0 and 3, a click on 2 walks back to
            // 0; the loop below then unchecks 0 and 1, checks 2 and stops at 3.
            while (first > 0 && !controls[first].group_start && controls[first - 1].kind == DialogControlKind::kRadio)
                --first;
            for (size_t i = first; i < controls.size() && controls[i].kind == DialogControlKind::kRadio; ++i) {
                if (i != first && controls[i].group_start) break;
                SetChecked(controls[i].id, i == index);
            }
            procedure.OnCommand(*this, id);
            break;
        }
        case DialogControlKind::kCheck:
            SetChecked(id, !Checked(id));
            procedure.OnCommand(*this, id);
            break;
        case DialogControlKind::kButton:
            procedure.OnCommand(*this, id);
            break;
        case DialogControlKind::kLabel:
        case DialogControlKind::kTrackbar:
            break;
    }
}

void DialogModel::MoveTrackbar(DialogProcedure& procedure, int id, int position) {
    if (ended_) return;
    // OnTrackbar stays silent when the clamped position didn't move: at 100 of 100, a move to 150
    // stays 100. For an unknown id both reads give the default state.
    const TrackbarState before = Trackbar(id);
    SetTrackbarPosition(id, position);
    if (Trackbar(id).position != before.position) procedure.OnTrackbar(*this, id);
}

void DialogModel::Close(DialogProcedure& procedure) {
    if (ended_) return;
    procedure.OnClose(*this);
    // A procedure that leaves the dialog open on its close box would trap the player.
    if (!ended_) End(kDialogCancel);
}

void DialogModel::Escape(DialogProcedure& procedure) {
    if (ended_) return;
    if (template_.cancel_button != 0 && template_.Find(template_.cancel_button) != nullptr)
        Click(procedure, template_.cancel_button);
    else
        Close(procedure);
}

DialogControlStates DialogModel::States() const { return DialogControlStates{checks_, trackbars_}; }

int RunDialogSteps(DialogModel& model, DialogProcedure& procedure, const std::vector<DialogStep>& steps) {
    for (const DialogStep& step : steps) {
        if (model.ended()) break;
        switch (step.kind) {
            case DialogStep::Kind::kClick: model.Click(procedure, step.control_id); break;
            case DialogStep::Kind::kTrackbar: model.MoveTrackbar(procedure, step.control_id, step.position); break;
            case DialogStep::Kind::kMessage: procedure.OnMessage(model, step.msg, step.wparam, step.lparam); break;
            case DialogStep::Kind::kClose: model.Close(procedure); break;
        }
    }
    // Escape may press a cancel button whose OnCommand leaves the dialog open, so End follows to
    // make sure. OnEnd runs on an ended dialog and can't change the code any more.
    if (!model.ended()) model.Escape(procedure);
    if (!model.ended()) model.End(kDialogCancel);
    procedure.OnEnd(model);
    return model.end_code();
}

}  // namespace mirt::platform
