// Shipped and billed quantities of every release of the order schedule, and the
// closing of releases shipped beyond 90 % of their quantity. Every statement stands
// in its own TRY block: one that fails leaves its table as it was and the script goes
// on.

// Shipped counts the release's own lines on shipped bills, leaving out lines for
// stock, from stock and outsourced; billed counts its invoice lines. A release with
// nothing to count gets null.
TRY
UPDATE OS SET
  Shipped = (SELECT SUM(BT.Quantity)
             FROM Btran BT INNER JOIN BlHead BH ON BH.Bol = BT.Bol
             WHERE BT."Order" = OS."Order" AND OS.ReleaseNo = BT.ReleaseNo
               AND (BT.ForStock <> True OR BT.ForStock IS NULL)
               AND (BT.OutSourced <> True OR BT.OutSourced IS NULL)
               AND (BT.FromStock <> True OR BT.FromStock IS NULL)
               AND UPPER(BH.Shipped) = 'YES'),
  Billed = (SELECT SUM(IT.Quantity)
            FROM InTran IT
            WHERE IT."Order" = OS."Order" AND OS.ReleaseNo = IT.ReleaseNo)
FROM OrSched OS;
CATCH ALL END TRY;

// A release is closed once shipped beyond 90 % of a positive quantity; nothing here
// ever reopens one.
TRY
UPDATE OrSched SET Closed = True WHERE Shipped > ((Qty * 90) / 100) AND Qty > 0 AND Shipped > 0;
CATCH ALL END TRY;
