#pragma once

// The WebSocket command names live with the services that send them.
#include "service/WebSocketCommands.h"
