/*
 * TaskMessageButtons keeps, in the fixed order of its own table, each button whose flag bit is set
 * and ignores unknown bits; TaskMessageIconKind maps the four icon identifiers.
 */
#include "core/task_message.h"

namespace cendrix {

std::vector<TaskButton> TaskMessageButtons(int flags) {
    // Table order is display order; all[2] is the OK entry, used as the fallback below.
    const TaskButton all[] = {
        {kTaskButtonYes, QStringLiteral("&Yes"), kTaskResultYes},
        {kTaskButtonNo, QStringLiteral("&No"), kTaskResultNo},
        {kTaskButtonOk, QStringLiteral("OK"), kTaskResultOk},
        {kTaskButtonCancel, QStringLiteral("取消"), kTaskResultCancel},
        {kTaskButtonClose, QStringLiteral("&Abort"), kTaskResultClose},
        {kTaskButtonRetry, QStringLiteral("&Retry"), kTaskResultRetry},
    };
    std::vector<TaskButton> shown;
    for (const TaskButton& button : all) {
        // Flags 0x0A (Yes and Cancel) give Yes, then Cancel.
        if ((flags & button.flag) != 0) shown.push_back(button);
    }
    // A dialog without buttons could not be answered.
    if (shown.empty()) shown.push_back(all[2]);
    return shown;
}

TaskIconKind TaskMessageIconKind(int icon) {
    switch (icon) {
        case kTaskIconInformation: return TaskIconKind::Information;
        case kTaskIconWarning: return TaskIconKind::Warning;
        case kTaskIconError: return TaskIconKind::Error;
        case kTaskIconQuestion: return TaskIconKind::Question;
        default: return TaskIconKind::None;
    }
}

}  // namespace cendrix
