#pragma once

#include <string>

// Why a network port failed, for the console's own line after the link's error text: the
// address and the cause, "tcp://10.0.0.5:7000: connection refused". One per process (a read-out
// uses one port at a time); each opening of a network port clears it.
void SetNetworkFailure(const std::string& text);
void ClearNetworkFailure();
// Empty when the latest network port has not failed.
std::string LastNetworkFailure();
