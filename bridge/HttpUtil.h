#pragma once

#include <QString>

// The outgoing post of collected rows to a flow's result address.
class HttpUtil
{
public:
    // How long one post (each hop of a redirection chain) may take.
    static constexpr int POST_TIMEOUT_MS = 30000;
    // Redirections followed in one post; one more counts as a failure.
    static constexpr int MAX_REDIRECTS = 5;

    // POSTs the text as UTF-8 with Content-Type "application/x-www-form-urlencoded"
    // and waits for the reply in a nested event loop. Returns the reply body,
    // or a null string when the post failed, timed out, was redirected too
    // often or named anything but an http/https address.
    static QString post(const QString& address, const QString& body, int timeoutMs = POST_TIMEOUT_MS);
};
