/*
 * Emulates the power switch's HTTP side for tests. The constructor makes answer the server's
 * handler. Under mutex_, answer decides whether a request needs and carries the right Basic
 * credentials, serves the outlet page built by page, and applies switch commands to states_. The
 * setters and outletState share the same mutex, so a test can change outlets, credentials, faults
 * and the overview delay while the server is answering. commands works from the server's recorded
 * requests, not from the outlet states.
 */
#include "fakes/fake_power_switch.h"

#include <QUrlQuery>

namespace qel::test {

namespace {

// Adds only the content type; status and reason stay at the response's defaults.
FakeHttpResponse HtmlPage(QByteArray aBody) {
    FakeHttpResponse response;
    response.headers = {"Content-Type: text/html"};
    response.body = std::move(aBody);
    return response;
}

// Carries a Basic challenge alongside the 401, as a browser-facing device would.
FakeHttpResponse Unauthorised() {
    FakeHttpResponse response;
    response.status = 401;
    response.reason = "Unauthorized";
    response.headers = {"WWW-Authenticate: Basic realm=\"switch\""};
    response.body = "<html>401 Unauthorized</html>";
    return response;
}

}  // namespace

// One state per outlet, all 0 (off).
FakePowerSwitch::FakePowerSwitch(int anOutletCount) : states_(anOutletCount, 0) {
    server_.setHandler([this](const RecordedHttpRequest& aRequest) { return answer(aRequest); });
}

QString FakePowerSwitch::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(server_.port());
}

void FakePowerSwitch::setCredentials(const QString& aUser, const QString& aPassword) {
    std::lock_guard lock(mutex_);
    user_ = aUser;
    password_ = aPassword;
}

void FakePowerSwitch::setFault(Fault aFault) {
    std::lock_guard lock(mutex_);
    fault_ = aFault;
}

void FakePowerSwitch::setOutletState(int anOutlet, int aState) {
    std::lock_guard lock(mutex_);
    // Outlets are numbered from 1. at() throws std::out_of_range for 0 or for numbers beyond the
    // count.
    states_.at(anOutlet - 1) = aState;
}

void FakePowerSwitch::setOverviewDelay(int aMilliseconds) {
    std::lock_guard lock(mutex_);
    overviewDelay_ = aMilliseconds;
}

int FakePowerSwitch::outletState(int anOutlet) const {
    std::lock_guard lock(mutex_);
    return states_.at(anOutlet - 1);
}

// Takes every target containing "cmd=", whatever its method, path or authorization, so rejected
// commands are listed too. mid(1) drops the leading '/', turning "/switch.html?cmd=1&p=2&s=1" into
// "switch.html?cmd=1&p=2&s=1".
QList<QByteArray> FakePowerSwitch::commands() const {
    QList<QByteArray> targets;
    for (const RecordedHttpRequest& request : server_.requests()) {
        if (request.target().contains("cmd="))
            targets << request.target().mid(1);
    }
    return targets;
}

// Called with mutex_ held.
QByteArray FakePowerSwitch::page() const {
    // With two outlets in states 1 and 0, this produces "    powerstate[01] = new(Outlet 1,1);"
    // and "    powerstate[02] = new(Outlet 2,0);". The index is zero-padded to two digits; the
    // name is not.
    QByteArray body = "<html><head><script>\r\n";
    if (fault_ != Fault::NoOutlets) {
        for (size_t i = 0; i < states_.size(); ++i) {
            const QByteArray state =
                fault_ == Fault::StateNotANumber ? "x" : QByteArray::number(states_[i]);
            body += "    powerstate[" + QByteArray::number(i + 1).rightJustified(2, '0') +
                    "] = new(Outlet " + QByteArray::number(i + 1) + "," + state + ");\r\n";
        }
    }
    return body + "</script></head><body>Power</body></html>\r\n";
}

FakeHttpResponse FakePowerSwitch::answer(const RecordedHttpRequest& aRequest) {
    std::lock_guard lock(mutex_);
    const QByteArray path = aRequest.path();
    const QByteArray target = aRequest.target();
    const bool command = target.contains('?');
    // Without an Authorization header, only the plain overview is served, with its delay. Blocked
    // and EmptyPage do not apply there, but NoOutlets and StateNotANumber do, because they act
    // inside page().
    if (!aRequest.hasHeader("Authorization")) {
        if (path != "/ov.html" || command)
            return Unauthorised();
        FakeHttpResponse overview = HtmlPage(page());
        overview.delayMs = overviewDelay_;
        return overview;
    }
    // Rebuilt for every request from the current user and password, encoded as UTF-8 before
    // Base64.
    const QByteArray expected = "Basic " + (user_ + u':' + password_).toUtf8().toBase64();
    if (aRequest.header("Authorization") != expected)
        return Unauthorised();
    // The start page ignores every fault.
    if (path == "/")
        return HtmlPage("<html><body>Start</body></html>");
    if (path != "/ov.html" && path != "/switch.html") {
        FakeHttpResponse missing = HtmlPage("<html>404</html>");
        missing.status = 404;
        missing.reason = "Not Found";
        return missing;
    }
    // Blocked and EmptyPage affect only the plain authenticated pages, never the answer to a
    // command.
    if (!command) {
        if (fault_ == Fault::Blocked)
            return HtmlPage("<html><body>Login blocked for 60 s</body></html>");
        if (fault_ == Fault::EmptyPage)
            return HtmlPage({});
        return HtmlPage(page());
    }
    // Any target with '?' counts as a command here, even one without "cmd=".
    if (fault_ == Fault::NoAnswerToCommand) {
        FakeHttpResponse silent;
        silent.neverAnswer = true;
        return silent;
    }
    // The query is everything after the first '?'.
    const QUrlQuery query(QString::fromLatin1(target.mid(target.indexOf('?') + 1)));
    const int outlet = query.queryItemValue(QStringLiteral("p")).toInt();
    // Only cmd=1 changes a state. A missing or non-numeric p reads as 0 and is ignored, like any
    // number outside 1..count, and a non-numeric s reads as 0. The page is returned either way.
    if (query.queryItemValue(QStringLiteral("cmd")) == u"1" && fault_ != Fault::IgnoresCommand &&
        outlet >= 1 && outlet <= static_cast<int>(states_.size()))
        states_[outlet - 1] = query.queryItemValue(QStringLiteral("s")).toInt();
    if (fault_ != Fault::FewerOutletsAfterCommand)
        return HtmlPage(page());
    // The last outlet is removed only to render the shorter page and is put back afterwards, so
    // the stored states stay unchanged.
    const int last = states_.back();
    states_.pop_back();
    FakeHttpResponse shorter = HtmlPage(page());
    states_.push_back(last);
    return shorter;
}

}  // namespace qel::test
