#pragma once

class HttpServer;

// The command table of the extension's command port. The start-up fills the
// server's table with it before the server starts listening.
class HttpCommandTable
{
public:
    // Registers every command name with the work it does. Commands not
    // listed are answered with success() by the server.
    static void registerAll(HttpServer& server);
};
