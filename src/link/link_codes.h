#pragma once
// Results of our printer I/O layer. 0 and 5 are the only codes the session interprets; every
// failure is negative and listed here and in docs/wire-formats.md. -6 belongs to the session
// ("no printer object") and is never produced by a device.
namespace portio {
inline constexpr int kOk = 0;
inline constexpr int kAlreadyOpen = 5;

inline constexpr int kBadPortString = -1;     // the port string names no transport we know
inline constexpr int kNoSuchDevice = -2;      // device file missing, or no USB printer found
inline constexpr int kPermissionDenied = -3;  // device exists but may not be opened (see troubleshooting)
inline constexpr int kConnectionRefused = -4; // nothing listens on the network port
inline constexpr int kTimeout = -5;           // connect, write or an expected reply took too long
// -6 is reserved for the session: no printer object.
inline constexpr int kNotOpen = -7;           // write/read/query on a closed port
inline constexpr int kWriteFailed = -8;       // the transport refused the bytes
inline constexpr int kReadFailed = -9;        // the transport reported an error while reading
inline constexpr int kDeviceBusy = -10;       // the device is in use: another program or object holds it
inline constexpr int kOpenFailed = -11;       // any other failure while opening
inline constexpr int kUnsupported = -12;      // serial number / self-test asked of a non-TSPL object
inline constexpr int kBadReply = -13;         // the printer answered something we cannot read
inline constexpr int kConnectionClosed = -14; // the peer closed the connection
inline constexpr int kHostUnreachable = -15;  // no route to the network address
inline constexpr int kBadArgument = -16;      // null buffer or negative count
inline constexpr int kNotADevice = -17;       // the port path is a regular file, folder, FIFO ..., not a device
inline constexpr int kAmbiguousDevice = -18;  // USB:<serial>: two attached printers report that serial
inline constexpr int kHostNotFound = -19;     // the host name of a network port could not be resolved
}  // namespace portio
