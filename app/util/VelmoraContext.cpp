/*
 * Default constructor; every field takes its in-class initial value.
 */
#include "app/util/VelmoraContext.h"

VelmoraContext::VelmoraContext() = default;
