/*
 * Gives the abstract log destination its out-of-line virtual destructor.
 */
#include "app/util/LogOutput.h"

LogOutput::~LogOutput() = default;
