// The virtual printer library.
namespace labelsim {}
