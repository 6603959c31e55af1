#pragma once

#include <QString>

// The outgoing post of collected rows to a flow's result address.
class HttpUtil
{
public:
    // How long one post may take in all, redirections included.
    static constexpr int POST_TIMEOUT_MS = 30000;
    // Redirections followed in one post; one more counts as a failure.
    static constexpr int MAX_REDIRECTS = 5;

    // POSTs the text as UTF-8 with Content-Type "application/x-www-form-urlencoded"
    // and waits for the reply in a nested event loop (GUI thread). A
    // redirection is followed with the same body and header, a relative
    // target being resolved against the address that answered. Returns the
    // reply body (an empty, non-null string for an empty body), or a null
    // string when the post failed, answered with an HTTP error status, timed
    // out, was redirected too often or named anything but an http/https
    // address.
    static QString post(const QString& address, const QString& body, int timeoutMs = POST_TIMEOUT_MS);
};
