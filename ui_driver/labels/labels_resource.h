// Resource numbers of labels.
#pragma once
