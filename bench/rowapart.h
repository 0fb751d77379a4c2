#pragma once

#include <QString>

#include <string>
#include <vector>

/**
 * A row measured in a fresh process of this program. Memory figures taken in the suite's own
 * process would count the heap that earlier rows leave behind (fragments the C library cannot
 * give back) as the row's. The parent runs the row's name in a child; the child, which finds
 * measuringHere() true, measures and print()s its figures on one line, which run() reads.
 */
namespace RowApart {

/** Whether this process is the child that measures the row. */
bool measuringHere();

/** In the child: hands @p figures (or a failure to measure them) to the parent. */
void print(const std::vector<double> &figures, bool ok);

/**
 * In the parent: runs @p row in a child and returns its @p count figures; empty, with
 * @p error set, when the child failed or printed no such line.
 */
std::vector<double> run(const std::string &row, size_t count, QString *error);

} // namespace RowApart
