Declare SelCode Integer;
Set SelCode = 1;
// Values the customer's open orders by live production and shipping: counted finished
// rolls of each order's final step, shipped bill-of-lading lines, and from them the
// quantity still to produce, in stock, and billed but not shipped.
// #OpenValue stays on the connection after the script; the next execution drops it.
try drop table #OpenValue; catch all end try;
select "Order", "Price",
  cast("Price" as SQL_double) /iif(unitm = 'Lb.',1,1000 ) as PriceEa,
  "Quantity", "Unitm", "Billed",
  0 as Totproduct, 0 as Shipped, 0 as ToProduce, 0 as Instock, 0 as BilledStock,
  cast(0 as SQL_money) as TotalValue
into #OpenValue
from "Order"
where ("Code" = SelCode) and ( "Commpaid" <> True and "TotalPrice" <> 0 and "Quantity" <> 0 ) and ("TypeofOrder" <> 'CANCELED')  and ("HideOrder" <> True or "HideOrder" is null);
// Produced: finished-goods rolls of the order's final step (or reruns), not on hold,
// special roll numbers left out. The final step is the last one the order goes through.
update oo set Totproduct = (
  select sum(iif(  unit = 'Lbs.',Lb,iif(  unit = 'Feet', Feet,iif(  unit = 'Yards', Feet / 3,imp))))
  from orderRolls ORR inner join "Order" O on O."Order" = ORR."Order" inner join OrderExt OE on OE."Order" = ORR."Order" Left outer join OrdLam OL on OL."Order" = ORR."Order"
  where (ORR."Order" = oo."Order")
    and (ORR."Roll" <> 0) and (ORR."Roll" <> 11111) and (ORR."Roll" <> 22222) and (ORR."Roll" <> 55555) and (ORR."Roll" <> 99999)
    and (( orr."Hold" = False) or (Orr."Hold" is Null))
    and (orr.Category = 'FG')
    and ((orr."type" = 'RR') or (orr."type" =
      iif(OE."Converting" = True, 'B',
      iif(upper(O."Crimped") = 'YES', 'C',
      iif(O."Slitting" = True, 'S',
      iif(OL."Sub3" <> '', 'L2',
      iif(OL."Sub2" <> '', 'L1',
      iif(OE."Reprint" = True, 'G',
      iif(O."Colors">0, 'P', '')))))))))
) from #OpenValue oo;
// Shipped: lines of shipped bills, neither stock nor outsourced lines.
update OO set OO."Shipped" = (select sum(   BT."Quantity" ) from BTRan BT inner join "BlHead" BH on BH."Bol" = BT."Bol" where BT."Order" = OO."Order" and (upper(BH."Shipped") = 'YES') and ((BT."ForStock" <> True) or (BT."ForStock" is Null) ) and ((BT."OutSourced" <> True) or (BT."Outsourced" is Null) )) from #OpenValue OO inner join orderext oe on oo."order" = oe."order" ;
Update #openvalue set TotPRoduct = 0 where TotPRoduct is null;
Update #OpenValue Set Shipped = 0 where Shipped is null;
// In stock is not floored: shipping beyond the counted rolls lowers the value.
Update OO set OO."InStock" = round ( oo."Totproduct"- OO."Shipped" ,0) from #OpenValue OO;
update #OpenValue set instock = 0 where instock is null;
update #OpenValue set Billed = 0 where Billed is null;
// A closed order, or one without Lipat, has nothing left to produce.
update ov set ToProduce = iif( (o."lipat" <> 'CLOSE' and o."lipat" is not null),(ov.quantity-ov."TotPRoduct"),0) from #openvalue OV inner join "order" o on o."order" = ov."order";
update #openvalue set ToProduce = 0 where toproduce <0;
update #openvalue set BilledStock = (("billed"-"shipped"));
update #OpenValue set Billedstock = 0 where billedstock <0;
// A lot is worth its whole price; anything else its open quantity at the unit price.
update #OpenValue set TotalValue = iif( Unitm = 'Lot',Price,(ToProduce + Instock - Billedstock) * PriceEa);
delete from #openvalue where TotalValue <0;
select sum(TotalValue) as OpenOrd from #openvalue
