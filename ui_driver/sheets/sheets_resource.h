// Resource numbers of sheets.
#pragma once
