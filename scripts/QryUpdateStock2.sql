// Stock flags of the bill-of-lading lines, and each order's net stock movement.
// Every statement stands in its own TRY block: one that fails leaves its table as it
// was and the script goes on.

// Lines without stock flags count as neither for stock nor from stock.
TRY
UPDATE Btran SET ForStock = False WHERE ForStock IS NULL;
CATCH ALL END TRY;

TRY
UPDATE Btran SET FromStock = False WHERE FromStock IS NULL;
CATCH ALL END TRY;

// Net stock movement over the lines on shipped bills: a line shipped for stock adds
// its quantity, one shipped from stock takes it away (for stock wins when both are
// set). An order with no line on a shipped bill gets null.
TRY
UPDATE O SET Instock2 = (SELECT SUM(IIF(BT.ForStock = True, BT.Quantity,
                                        IIF(BT.FromStock = True, -BT.Quantity, 0)))
                         FROM Btran BT INNER JOIN BlHead BH ON BH.Bol = BT.Bol
                         WHERE BT."Order" = O."Order" AND UPPER(BH.Shipped) = 'YES')
FROM "Order" O;
CATCH ALL END TRY;

TRY
UPDATE "Order" SET Instock2 = 0 WHERE Instock IS NULL;
CATCH ALL END TRY;
