/*
 * Holds the only strong reference to the token, so each Watch expires with its owner.
 */
#include "foundation/DispatchLifetime.h"

DispatchLifetime::DispatchLifetime() : token_(std::make_shared<const int>(0)) {}

DispatchLifetime::~DispatchLifetime() = default;
