/*
 * Gathers what a record needs from the disk around a run and puts it together with the run's
 * request and result as ErasureRecordInputs. CaptureBefore fills a RecordCapture before the run
 * and CaptureAfter adds the later attribute table to that same capture. MakeRecordInputs then
 * copies that capture along with the caller's context, request and result, and takes the device
 * from AppState's current selection.
 */
#include "record/record_capture.h"

#include <QSysInfo>

#include "core/app_state.h"
#include "info/device_details.h"

namespace cendrix {

RecordCapture CaptureBefore(AppState& state, platform::StorageApi& storage) {
    RecordCapture capture;
    const SelectedIdentify identify = IdentifySelectedDevice(state, storage);
    // The raw IDENTIFY bytes are kept only when the disk answered. Any other outcome leaves
    // `identify` empty.
    if (identify.outcome == IdentifyOutcome::Answered) capture.identify = identify.raw;
    capture.smartBefore = ReadSmartAttributes(state, storage);
    return capture;
}

void CaptureAfter(RecordCapture& capture, AppState& state, platform::StorageApi& storage) {
    capture.smartAfter = ReadSmartAttributes(state, storage);
}

RecordContext ThisMachine(const QString& toolVersion, const QString& operatorName, const QString& organisation) {
    RecordContext context;
    context.toolName = QStringLiteral("Cendrix");
    context.toolVersion = toolVersion;
    context.hostName = QSysInfo::machineHostName();
    context.operatingSystem = QSysInfo::prettyProductName();
    context.operatorName = operatorName;
    context.organisation = organisation;
    return context;
}

ErasureRecordInputs MakeRecordInputs(const RecordContext& context, const AppState& state,
                                     const RecordCapture& capture, const std::optional<ErasureRequest>& request,
                                     const ErasureResult& result) {
    ErasureRecordInputs inputs;
    inputs.context = context;
    // The device is whatever AppState has selected when this is called, not a copy taken at
    // CaptureBefore.
    inputs.device = state.Selected();
    inputs.identify = capture.identify;
    inputs.request = request;
    inputs.result = result;
    inputs.smartBefore = capture.smartBefore;
    inputs.smartAfter = capture.smartAfter;
    return inputs;
}

}  // namespace cendrix
