/*
 * Gives message boxes, text questions and progress displays a fallback without a display, where
 * each becomes a log line, and holds the process-wide choice of which dialogs callers get.
 * Dialogs() returns what SetDialogs last installed, else a function-local HeadlessDialogs; the
 * installed pointer is atomic and is not owned. Message and AskText write "Kind (Caption): text"
 * lines and answer with the default or Cancel. CreateProgress gives a ProgressState a logging sink
 * of its own.
 */
#include "foundation/system/dialogs.h"

#include <atomic>

#include "foundation/logging/logger.h"
#include "foundation/system/progress_state.h"

namespace qel {
namespace {

// A value outside the four kinds falls through the switch to an empty name.
QString KindName(MessageKind aKind) {
    switch (aKind) {
        case MessageKind::Information:
            return QStringLiteral("Information");
        case MessageKind::Warning:
            return QStringLiteral("Warning");
        case MessageKind::Error:
            return QStringLiteral("Error");
        case MessageKind::Confirmation:
            return QStringLiteral("Confirmation");
    }
    return {};
}

// Keeps the state for its user and says in the log what is being done.
class HeadlessProgress : public ProgressState {
public:
    explicit HeadlessProgress(TqelLogMessageEvent aLog) : FLog(std::move(aLog)) {}

protected:
    // Each caption the progress state shows becomes one log line; CreateProgress always passes a
    // callable sink, so FLog is never empty here.
    void ShowCaption(const QString& aCaption) override { FLog(aCaption); }

private:
    TqelLogMessageEvent FLog;
};

std::atomic<IDialogs*> gInstalled{nullptr};

}  // namespace

// Dialogs that do not override this answer Cancel, without logging.
std::optional<QString> IDialogs::AskText(const QString& /*aCaption*/, const QString& /*aPrompt*/,
                                         const QString& /*aDefault*/) {
    return std::nullopt;
}

HeadlessDialogs::HeadlessDialogs(TqelLogMessageEvent aLog) : FLog(std::move(aLog)) {}

MessageButton HeadlessDialogs::Message(MessageKind aKind, const QString& aCaption,
                                       const QString& aText, MessageButtons /*aButtons*/,
                                       MessageButton aDefault) {
    // aButtons is ignored, so aDefault comes back even when it is not among them. Example:
    // Warning, caption "Disk", text "Full" gives "Warning (Disk): Full"; with an empty caption,
    // "Warning: Full".
    QString line = KindName(aKind);
    if (!aCaption.isEmpty()) {
        line += QStringLiteral(" (") + aCaption + QLatin1Char(')');
    }
    Log(line + QStringLiteral(": ") + aText);
    return aDefault;
}

std::unique_ptr<IlpmProgress> HeadlessDialogs::CreateProgress() {
    // A copy of the sink: a receiver may outlive the dialogs that made it.
    return std::make_unique<HeadlessProgress>([log = FLog](const QString& aLine) {
        if (log) {
            log(aLine);
        } else {
            Logger().LogMessage(aLine);
        }
    });
}

std::optional<QString> HeadlessDialogs::AskText(const QString& aCaption, const QString& aPrompt,
                                                const QString& /*aDefault*/) {
    QString line = QStringLiteral("Question");
    if (!aCaption.isEmpty()) {
        line += QStringLiteral(" (") + aCaption + QLatin1Char(')');
    }
    // Example: caption "Name", prompt "Enter" logs "Question (Name): Enter - answered Cancel";
    // aDefault is never offered back.
    Log(line + QStringLiteral(": ") + aPrompt + QStringLiteral(" - answered Cancel"));
    return std::nullopt;
}

void HeadlessDialogs::Log(const QString& aLine) const {
    if (FLog) {
        FLog(aLine);
    } else {
        Logger().LogMessage(aLine);
    }
}

IDialogs& Dialogs() {
    // Built on the first call, with no sink, so its lines go to the framework log.
    static HeadlessDialogs headless;
    // Only the pointer is shared: the installed object must outlive every use made through
    // Dialogs().
    IDialogs* installed = gInstalled.load();
    return installed ? *installed : headless;
}

IDialogs* SetDialogs(IDialogs* aDialogs) {
    // The exchange hands back the previous dialogs, which ScopedDialogs restores on scope exit.
    return gInstalled.exchange(aDialogs);
}

}  // namespace qel
