#pragma once

#include <QString>

#include <functional>

// The outgoing post of collected rows to a flow's result address.
class HttpUtil
{
public:
    // How long one post may take in all, redirections included.
    static constexpr int POST_TIMEOUT_MS = 30000;
    // Redirections followed in one post; one more counts as a failure.
    static constexpr int MAX_REDIRECTS = 5;

    // The outcome of a post: the reply body (an empty, non-null string for an
    // empty body), or a null string when the post failed.
    using Done = std::function<void(const QString& reply)>;

    // Starts a POST of the text as UTF-8 with Content-Type
    // "application/x-www-form-urlencoded" and returns at once; `done` runs on
    // the calling thread's event loop when the post is over (never inside
    // this call). A redirection is followed with the same body and header, a
    // relative target being resolved against the address that answered. The
    // reply is null when the post failed, answered with an HTTP error status,
    // timed out, was redirected too often or named anything but an
    // http/https address; each failure is logged (addresses without user
    // name and password).
    static void postAsync(const QString& address, const QString& body, Done done, int timeoutMs = POST_TIMEOUT_MS);

    // The same post, waited for in a nested event loop; returns the reply.
    // Not for code that serves a request: it would keep the request waiting.
    static QString post(const QString& address, const QString& body, int timeoutMs = POST_TIMEOUT_MS);

    // An address as the log shows it: without user name and password.
    static QString shownAddress(const QString& address);
};
