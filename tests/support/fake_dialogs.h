/*
 * Test doubles for the dialog interfaces. FakeDialogs records every message and text question,
 * then answers each from the front of a scripted queue. CreateProgress makes a FakeProgress
 * recorder, keeps it in `progresses`, and returns a Forward wrapper that shares ownership of it,
 * so a test can still read the recorder after the code under test frees the returned receiver.
 * FakeProgress appends each call to public fields, and Cancel invokes the registered cancel
 * handlers.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/system/dialogs.h"

namespace qel::test {

// A progress receiver that records what a component reported, sections by the meaning of their
// values.
class FakeProgress : public IlpmProgress {
public:
    struct Section {
        int64_t endPosition;
        int64_t size;
    };

    // Each begin records its section and raises `level`, and endSection lowers it. After two
    // begins and one end, `level` is 1, so a balanced run ends at 0.
    void beginSection(int64_t anEndPosition, int64_t aSize) override {
        sections.push_back({anEndPosition, aSize});
        ++level;
    }
    void endSection() override { --level; }
    // Handlers act as a stack: a non-empty handler is pushed, and an empty one removes the most
    // recent. An empty handler on an empty list does nothing.
    void setOnCancel(const std::function<void(QObject*)>& aHandler) override {
        if (aHandler) {
            cancelHandlers.push_back(aHandler);
        } else if (!cancelHandlers.empty()) {
            cancelHandlers.pop_back();
        }
    }
    void updateCaption(const QString& aCaption) override { captions << aCaption; }
    void updateMessage(const QString& aMessage) override { messages << aMessage; }
    void updateDetails(const QString& aDetails) override { details << aDetails; }
    void updateProgress(int64_t aPosition) override { positions.push_back(aPosition); }
    void IncrementPosition() override { ++increments; }
    void setLastError(const QString& aValue) override { lastError = aValue; }
    QString LastError() override { return lastError; }
    void Show() override { shown = true; }
    void LogMessage(const QString& aMessage) override { logged << aMessage; }

    // What "Cancel" does.
    void Cancel() {
        // Iterates over a copy, so a handler that calls setOnCancel mid-loop cannot invalidate the
        // iteration. Every registered handler is called with nullptr.
        for (const auto& handler : std::vector(cancelHandlers)) {
            handler(nullptr);
        }
    }

    std::vector<Section> sections;
    // Net nesting depth of sections; it can go negative if endSection is called more often than
    // beginSection.
    int level = 0;
    std::vector<std::function<void(QObject*)>> cancelHandlers;
    QStringList captions, messages, details, logged;
    std::vector<int64_t> positions;
    int increments = 0;
    QString lastError;
    bool shown = false;
};

// Records the messages and text questions asked and answers from a script (a message's default,
// a question's Cancel, when the script is empty); the progress receivers it made stay readable
// after their user freed them.
class FakeDialogs : public IDialogs {
public:
    struct Asked {
        MessageKind kind;
        QString caption;
        QString text;
        MessageButtons buttons;
        MessageButton defaultButton;
    };

    MessageButton Message(MessageKind aKind, const QString& aCaption, const QString& aText,
                          MessageButtons aButtons, MessageButton aDefault) override {
        asked.push_back({aKind, aCaption, aText, aButtons, aDefault});
        // Answers are consumed front first, and an empty script yields the caller's default. With
        // `answers` = {Yes}, two calls return Yes, then aDefault.
        if (answers.empty()) {
            return aDefault;
        }
        const MessageButton answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }

    struct TextAsked {
        QString caption;
        QString prompt;
        QString defaultText;
    };

    std::optional<QString> AskText(const QString& aCaption, const QString& aPrompt,
                                   const QString& aDefault) override {
        textAsked.push_back({aCaption, aPrompt, aDefault});
        // An empty script behaves as Cancel, giving std::nullopt.
        if (textAnswers.empty()) {
            return std::nullopt;
        }
        // A scripted std::nullopt entry also returns Cancel, while a string returns OK with that
        // text.
        std::optional<QString> answer = textAnswers.front();
        textAnswers.erase(textAnswers.begin());
        return answer;
    }

    std::unique_ptr<IlpmProgress> CreateProgress() override {
        // Made shared so both `progresses` and the returned Forward own it. Either may be released
        // first without the other dangling.
        auto progress = std::make_shared<FakeProgress>();
        progresses.push_back(progress);
        return std::make_unique<Forward>(progress);
    }

    std::vector<Asked> asked;
    std::vector<MessageButton> answers;
    std::vector<TextAsked> textAsked;
    // OK with the text, or std::nullopt for Cancel.
    std::vector<std::optional<QString>> textAnswers;
    // One entry per CreateProgress call, in call order, kept alive for the test's inspection.
    std::vector<std::shared_ptr<FakeProgress>> progresses;

private:
    // Hands the calls on to a recorder that outlives the receiver.
    class Forward : public IlpmProgress {
    public:
        explicit Forward(std::shared_ptr<FakeProgress> aTarget) : FTarget(std::move(aTarget)) {}
        void beginSection(int64_t anEnd, int64_t aSize) override {
            FTarget->beginSection(anEnd, aSize);
        }
        void endSection() override { FTarget->endSection(); }
        void setOnCancel(const std::function<void(QObject*)>& aHandler) override {
            FTarget->setOnCancel(aHandler);
        }
        void updateCaption(const QString& aText) override { FTarget->updateCaption(aText); }
        void updateMessage(const QString& aText) override { FTarget->updateMessage(aText); }
        void updateDetails(const QString& aText) override { FTarget->updateDetails(aText); }
        void updateProgress(int64_t aPosition) override { FTarget->updateProgress(aPosition); }
        void IncrementPosition() override { FTarget->IncrementPosition(); }
        void setLastError(const QString& aValue) override { FTarget->setLastError(aValue); }
        QString LastError() override { return FTarget->LastError(); }
        void Show() override { FTarget->Show(); }
        void LogMessage(const QString& aText) override { FTarget->LogMessage(aText); }

    private:
        // Shares ownership with `progresses`, so the recorder outlives this wrapper.
        std::shared_ptr<FakeProgress> FTarget;
    };
};

}  // namespace qel::test
