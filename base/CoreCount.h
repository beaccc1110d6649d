#pragma once

// The number of cores this process may run on (taskset, a container's
// share), not all the machine has; at least 1. Both front ends convert that
// many books at once unless told otherwise.
int CoreCount();
