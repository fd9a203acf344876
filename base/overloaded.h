#pragma once
// Overloaded: one visitor from several lambdas, for std::visit over a variant. A visit with one
// lambda per alternative and no catch-all fails to compile when an alternative is added and not
// handled.

namespace base {

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace base
