// Resource numbers of utility.
#pragma once
