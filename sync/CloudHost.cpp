/*
 * Gives the abstract host interface its virtual destructor, defined out of line.
 */
#include "CloudHost.h"

CloudHost::~CloudHost() = default;
